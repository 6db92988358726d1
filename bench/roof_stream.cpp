// Which rows the roof reads for a plan, and the pass of the widest level.
#include "bench/roof_stream.h"

#include <cstddef>

namespace corvantis::bench {

RoofPlan MakeRoofPlan(const ResizePlan& plan, int32_t bytesPerPixel, RoofReads reads) {
  RoofPlan roof;
  roof.sourceBytes = plan.srcW * bytesPerPixel;
  roof.destinationBytes = plan.dstW * bytesPerPixel;
  roof.sourceOffset = plan.srcX * bytesPerPixel;
  roof.destinationOffset = plan.dstX * bytesPerPixel;
  roof.first.assign(static_cast<size_t>(plan.dstH) + 1, 0);
  if (reads == RoofReads::kRectangle) {
    // Source row k goes with the destination row whose span covers it, so
    // the reads advance with the writes, as a scaler's do.
    int32_t k = 0;
    for (int32_t i = 0; i < plan.dstH; ++i) {
      roof.first[static_cast<size_t>(i)] = static_cast<int32_t>(roof.sourceRows.size());
      const int64_t end = (int64_t{i} + 1) * plan.srcH / plan.dstH;
      for (; k < end; ++k) roof.sourceRows.push_back(plan.srcY + k);
    }
  } else {
    // The rows of the nearest scaler's running sum, each read once.
    double y = 0.0;
    int32_t last = -1;
    for (int32_t i = 0; i < plan.dstH; ++i) {
      roof.first[static_cast<size_t>(i)] = static_cast<int32_t>(roof.sourceRows.size());
      const int32_t row = static_cast<int32_t>(static_cast<double>(plan.srcY) + y);
      if (row != last) roof.sourceRows.push_back(row);
      last = row;
      y += plan.yStep;
    }
  }
  roof.first[static_cast<size_t>(plan.dstH)] = static_cast<int32_t>(roof.sourceRows.size());
  return roof;
}

RoofFunction RoofFor(SimdLevel level, bool streamed) {
  if (level == SimdLevel::kAVX2 && RoofAVX2(streamed)) return RoofAVX2(streamed);
  return level == SimdLevel::kC ? nullptr : RoofSSE2(streamed);
}

}  // namespace corvantis::bench
