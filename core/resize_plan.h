// Which rectangle of the input frame is scaled into which rectangle of the
// output frame, and with what step, under each resize flag.
#pragma once

#include <cstdint>

namespace corvantis {

// The four values of the IResize flags; any other value acts as stretch.
constexpr int32_t kResizeStretch = 0;
constexpr int32_t kResizeCrop = 1;
constexpr int32_t kResizePreserveAspectRatio = 2;
constexpr int32_t kResizePreserveAspectRatioNoLetterbox = 3;

struct ResizePlan {
  int32_t srcX;       // left column of the source rectangle
  int32_t srcY;       // first row of the source rectangle, in buffer order
  int32_t srcW;
  int32_t srcH;
  int32_t dstX;       // left column of the destination rectangle
  int32_t dstY;       // first row of the destination rectangle, before mirroring
  int32_t dstW;
  int32_t dstH;
  double xStep;       // source columns per output column
  double yStep;       // source rows per output row
  int32_t outHeight;  // full output frame height (the mirrored writers count from it)
  int32_t inHeight;
  int32_t inWidth;
  int32_t outStride;  // output row pitch in bytes
  int32_t inStride;   // input row pitch in bytes
};

// Every field equal, the steps as doubles (a NaN step equals nothing, so a
// plan with one is never the same as another).
bool operator==(const ResizePlan& a, const ResizePlan& b);
inline bool operator!=(const ResizePlan& a, const ResizePlan& b) { return !(a == b); }

// Computes the plan of one stream. Sizes of zero or below give an empty plan
// (both rectangles empty), so no scaler writes anything for them.
ResizePlan ComputeResizePlan(int32_t inWidth, int32_t inHeight,
                             uint16_t inBitCount, int32_t inBiWidth,
                             int32_t outWidth, int32_t outHeight,
                             int32_t outStride, int32_t flag);

}  // namespace corvantis
