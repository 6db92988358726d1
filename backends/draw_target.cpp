#include "backends/draw_target.h"

#include <algorithm>

#include "core/copy_rows.h"
#include "core/frame_bounds.h"

namespace corvantis {

void CopyBitmapToFrame(const uint8_t* bits, int32_t bitmapPitch, int32_t rows, uint8_t* out,
                       int32_t outSize, const DrawTarget& target) {
  if (!bits || !out || bitmapPitch <= 0 || target.outStride <= 0) return;
  const int32_t rowCount = std::min(rows, target.outHeight);
  const int32_t rowBytes = std::min(bitmapPitch, target.outStride);
  // With the flip the rows land from row rowCount - 1 down to row 0, so the
  // same extent bounds both orders.
  if (RowsExtent(target.outStride, rowBytes, rowCount) > outSize) return;
  CopyRows(bits, bitmapPitch, out, target.outStride, static_cast<uint32_t>(rowBytes), rowCount,
           target.flip);
}

}  // namespace corvantis
