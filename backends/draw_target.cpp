#include "backends/draw_target.h"

#include <algorithm>

#include "core/copy_rows.h"
#include "core/frame_bounds.h"

namespace corvantis {

void CopyBitmapToFrame(const uint8_t* bits, int32_t bitmapPitch, int32_t rows, uint8_t* out,
                       int32_t outSize, const DrawTarget& target) {
  if (!bits || !out || !target.plan) return;
  const int32_t outStride = target.plan->outStride;
  if (bitmapPitch <= 0 || outStride <= 0) return;
  const int32_t rowCount = std::min(rows, target.plan->outHeight);
  const int32_t rowBytes = std::min(bitmapPitch, outStride);
  // With the flip the rows land from row rowCount - 1 down to row 0, so the
  // same extent bounds both orders.
  if (RowsExtent(outStride, rowBytes, rowCount) > outSize) return;
  CopyRows(bits, bitmapPitch, out, outStride, static_cast<uint32_t>(rowBytes), rowCount,
           target.flip);
}

}  // namespace corvantis
