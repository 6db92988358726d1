#include "core/frame_bounds.h"

#include <algorithm>
#include <cstdint>

namespace corvantis {

int64_t RowsExtent(int32_t pitch, int64_t rowBytes, int32_t rowCount) {
  if (rowCount <= 0 || rowBytes <= 0) return 0;
  if (pitch < 0) return -1;
  // The rows before the last span less than 2^62 bytes; with any rowBytes
  // the sum may pass the int64 limit: saturate.
  const int64_t before = int64_t{pitch} * (rowCount - 1);
  if (rowBytes > INT64_MAX - before) return INT64_MAX;
  return before + rowBytes;
}

bool CopyFitsBuffers(const ResizePlan& plan, int64_t inSize, int64_t outSize) {
  const int64_t rowBytes = std::min(plan.inStride, plan.outStride);
  const int64_t in = RowsExtent(plan.inStride, rowBytes, plan.outHeight);
  const int64_t out = RowsExtent(plan.outStride, rowBytes, plan.outHeight);
  return in >= 0 && out >= 0 && in <= inSize && out <= outSize;
}

bool ScaleFitsBuffers(const ResizePlan& plan, int32_t bytesPerPixel,
                      int64_t inSize, int64_t outSize) {
  if (plan.dstW <= 0 || plan.dstH <= 0) return true;  // nothing is touched
  if (bytesPerPixel <= 0 || plan.dstX < 0 || plan.dstY < 0 ||
      int64_t{plan.dstY} + plan.dstH > plan.outHeight ||
      plan.inWidth <= 0 || plan.inHeight <= 0 || plan.srcX < 0 || plan.srcY < 0 ||
      int64_t{plan.srcX} + plan.srcW > plan.inWidth ||
      int64_t{plan.srcY} + plan.srcH > plan.inHeight) {
    return false;
  }
  // Neighbours may come from anywhere in the input frame, so all of it must
  // be there.
  const int64_t in = RowsExtent(plan.inStride, int64_t{bytesPerPixel} * plan.inWidth,
                                plan.inHeight);
  // Rows dstY .. dstY + dstH - 1 of the frame, or their mirror images; both
  // lie within rows 0 .. outHeight - 1.
  const int64_t rowBytes = int64_t{bytesPerPixel} * (int64_t{plan.dstX} + plan.dstW);
  const int64_t out = RowsExtent(plan.outStride, rowBytes, plan.outHeight);
  return in > 0 && out > 0 && in <= inSize && out <= outSize;
}

}  // namespace corvantis
