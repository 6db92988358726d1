// Cases the core's fuzz target (tests/hardening/core_fuzz) found, each cut
// down to a small frame: the tables at every instruction set level must
// write exactly what the reference scaler writes, or refuse the plan.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/fast/cpu_features.h"
#include "core/fast/scale_tables.h"
#include "core/frame_bounds.h"
#include "core/resize_plan.h"
#include "core/scale_bilinear.h"
#include "same_frame.h"

namespace corvantis {
namespace {

using testing::SameFrame;

constexpr uint8_t kReferenceFill = 0x11;
constexpr uint8_t kTablesFill = 0xEE;

// Pixel p of row r holds bytes 10p + c (+ 3r), c the byte of the pixel.
std::vector<uint8_t> Ramp(int32_t bytesPerPixel, int32_t width, int32_t height) {
  std::vector<uint8_t> frame(static_cast<size_t>(bytesPerPixel * width * height));
  for (int32_t r = 0; r < height; ++r)
    for (int32_t p = 0; p < width; ++p)
      for (int32_t c = 0; c < bytesPerPixel; ++c)
        frame[static_cast<size_t>((r * width + p) * bytesPerPixel + c)] =
            static_cast<uint8_t>(10 * p + c + 3 * r);
  return frame;
}

// A plan no resize flag makes: steps that walk left of (or above) the
// frame's first column (row), so the fractions of the blend go negative.
struct NegativeStepCase {
  const char* what;
  int32_t bytesPerPixel;
  int32_t inHeight, dstH;
  double xStep, yStep;
};

TEST(FuzzRegressions, BilinearTablesOnNegativeStepsMatchTheReference) {
  static const NegativeStepCase kCases[] = {
      {"four bytes, columns walk left", 4, 1, 1, -1.0, 1.0},
      {"four bytes, both walk back", 4, 16, 4, -1.0, -1.0},
      {"four bytes, rows walk back", 4, 16, 4, 1.0, -1.0},
      {"three bytes, columns walk left", 3, 1, 1, -1.0, 1.0},
      {"three bytes, both walk back", 3, 16, 4, -1.0, -1.0},
  };
  for (const NegativeStepCase& c : kCases) {
    const int32_t width = 16, bpp = c.bytesPerPixel;
    ResizePlan p{};
    p.srcW = width;
    p.srcH = c.inHeight;
    p.dstW = width;
    p.dstH = c.dstH;
    p.xStep = c.xStep;
    p.yStep = c.yStep;
    p.outHeight = c.dstH;
    p.inHeight = c.inHeight;
    p.inWidth = width;
    p.outStride = bpp * width;
    p.inStride = bpp * width;
    const std::vector<uint8_t> input = Ramp(bpp, width, c.inHeight);
    std::vector<uint8_t> reference(static_cast<size_t>(p.outStride * p.outHeight), kReferenceFill);
    ScaleBilinear(bpp, input.data(), reference.data(), p, false);
    if (c.inHeight == 1) {
      // x = -j: column 0 blends pixels 15 and 0 at fx = 0.5; column j > 0
      // blends pixels 16 - j and 17 - j (mod 16) at fx = -0.5.
      const std::vector<uint8_t> firstPixels =
          bpp == 4 ? std::vector<uint8_t>{202, 203, 204, 205, 97, 98, 99, 100, 135, 136, 137, 138}
                   : std::vector<uint8_t>{203, 204, 205, 97, 98, 99, 135, 136, 137};
      EXPECT_EQ(std::vector<uint8_t>(reference.begin(), reference.begin() + 3 * bpp), firstPixels)
          << c.what;
    }
    for (SimdLevel level : kSimdLevels) {
      if (!SimdLevelRuns(level)) continue;
      ScaleTables tables;
      if (!tables.Prepare(TableScaler::kBilinear, bpp, p, level)) continue;  // the reference serves it
      std::vector<uint8_t> out(reference.size(), kTablesFill);
      tables.Run(input.data(), out.data(), false);
      EXPECT_TRUE(SameFrame(reference, out, p.outStride, bpp))
          << c.what << ", " << SimdLevelName(level);
    }
  }
}

// A span whose last row passes the int64 limit saturates instead of
// overflowing (the native tests run under UBSan), so no buffer fits it.
TEST(FuzzRegressions, RowSpansPastTheInt64LimitSaturate) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(RowsExtent(INT32_MAX, kMax, 2), kMax);
  EXPECT_EQ(RowsExtent(INT32_MAX, kMax - INT32_MAX, 2), kMax);
  EXPECT_EQ(RowsExtent(INT32_MAX, kMax - INT32_MAX - 1, 2), kMax - 1);
  EXPECT_EQ(RowsExtent(0, kMax, INT32_MAX), kMax);

  // A destination rectangle past the int32 range (no resize flag makes one)
  // with a pixel size no bit count gives: its rows span more than 2^63 bytes.
  ResizePlan p{};
  p.srcW = p.srcH = 1;
  p.dstX = INT32_MAX;
  p.dstW = INT32_MAX;
  p.dstH = 1;
  p.xStep = p.yStep = 1.0;
  p.outHeight = INT32_MAX;
  p.inHeight = p.inWidth = 1;
  p.outStride = INT32_MAX;
  p.inStride = 4;
  EXPECT_FALSE(ScaleFitsBuffers(p, INT32_MAX, kMax - 1, kMax - 1));
}

}  // namespace
}  // namespace corvantis
