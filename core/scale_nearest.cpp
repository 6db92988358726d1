/*
 * Copies one source pixel into each pixel of the plan's destination rectangle. The three public
 * functions all end in one template body that differs only in pixel size. It walks the rectangle
 * row by row with two running source positions, one for rows and one, restarted on each row, for
 * columns; no state outlives a call.
 */
#include "core/scale_nearest.h"

#include <cstddef>
#include <cstring>

namespace corvantis {
namespace {

// Both pixel sizes share this body; the pixel is never looked into.
template <int32_t kBytesPerPixel>
void ScaleNearestPixels(const uint8_t* in, uint8_t* out, const ResizePlan& plan,
                        bool flip) {
  if (plan.dstW <= 0 || plan.dstH <= 0) return;

  uint8_t* base = out;
  std::ptrdiff_t rowStep = plan.outStride;
  if (flip) {
    // Row 0 becomes the last row in memory: with outHeight 4 and outStride 12, base is out + 36
    // and row 1 lands at byte 24.
    base = out + static_cast<std::ptrdiff_t>(plan.outHeight - 1) * plan.outStride;
    rowStep = -rowStep;
  }
  const double originX = static_cast<double>(plan.srcX);
  const double originY = static_cast<double>(plan.srcY);

  // Running sums, not products: the rounding of each addition decides which
  // pixel a position just short of an integer takes.
  double y = 0.0;
  for (int32_t i = 0; i < plan.dstH; ++i) {
    // With srcY 0 and yStep 0.5, rows 0 to 3 read source rows 0, 0, 1, 1.
    const int32_t sourceRow = static_cast<int32_t>(originY + y);
    const uint8_t* source = in + static_cast<std::ptrdiff_t>(sourceRow) * plan.inStride;
    uint8_t* destination = base + (static_cast<std::ptrdiff_t>(plan.dstY) + i) * rowStep +
                           static_cast<std::ptrdiff_t>(plan.dstX) * kBytesPerPixel;
    double x = originX;
    for (int32_t j = 0; j < plan.dstW; ++j) {
      const int32_t sourceColumn = static_cast<int32_t>(x);
      std::memcpy(destination + static_cast<std::ptrdiff_t>(j) * kBytesPerPixel,
                  source + static_cast<std::ptrdiff_t>(sourceColumn) * kBytesPerPixel,
                  kBytesPerPixel);
      // Here the origin is part of the sum, while y has originY added afterwards; the two can
      // round differently.
      x += plan.xStep;
    }
    y += plan.yStep;
  }
}

}  // namespace

void ScaleNearest(int32_t bytesPerPixel, const uint8_t* in, uint8_t* out,
                  const ResizePlan& plan, bool flip) {
  if (bytesPerPixel == 3) {
    ScaleNearest24(in, out, plan, flip);
  } else if (bytesPerPixel == 4) {
    ScaleNearest32(in, out, plan, flip);
  }
}

void ScaleNearest24(const uint8_t* in, uint8_t* out, const ResizePlan& plan, bool flip) {
  ScaleNearestPixels<3>(in, out, plan, flip);
}

void ScaleNearest32(const uint8_t* in, uint8_t* out, const ResizePlan& plan, bool flip) {
  ScaleNearestPixels<4>(in, out, plan, flip);
}

}  // namespace corvantis
