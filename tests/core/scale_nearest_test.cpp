#include "core/scale_nearest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/frame_format.h"

namespace corvantis {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kRowPad = 0xEE;           // input bytes past a row's pixels
constexpr uint8_t kFills[] = {0xCD, 0x32};  // two output fills: an unwritten pixel shows
constexpr uint8_t kChannel[] = {0x00, 0x55, 0xAA, 0xFF};

// Byte k of input pixel (row, column): unique per pixel and per channel for
// frames of up to 16 x 16.
uint8_t PixelByte(int32_t row, int32_t column, int32_t k) {
  return uint8_t((row * 16 + column) ^ kChannel[k]);
}

// A bottom-up input frame in DIB layout, exactly as large as its rows.
Bytes InputFrame(int32_t bpp, int32_t width, int32_t height) {
  const int32_t stride = InputStride(uint16_t(bpp * 8), width);
  Bytes frame(size_t(stride) * height, kRowPad);
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c)
      for (int32_t k = 0; k < bpp; ++k)
        frame[size_t(r) * stride + size_t(c) * bpp + k] = PixelByte(r, c, k);
  return frame;
}

enum class PlanFrom { kResize, kHand };

struct NearestCase {
  const char* name;
  int32_t inWidth, inHeight, outWidth, outHeight;
  PlanFrom from;
  int32_t flag;                  // kResize: the resize flag
  int32_t srcX, srcY;            // kHand: origin and steps of the plan
  double xStep, yStep;
  int32_t dstX, dstY;            // where the picture lands, before mirroring
  bool flip;
  std::vector<int32_t> columns;  // source column of each destination column
  std::vector<int32_t> rows;     // source row of each destination row
};

NearestCase Resize(const char* name, int32_t inW, int32_t inH, int32_t outW, int32_t outH,
                   int32_t flag, int32_t dstX, int32_t dstY, bool flip,
                   std::vector<int32_t> columns, std::vector<int32_t> rows) {
  return {name, inW, inH, outW, outH, PlanFrom::kResize, flag, 0, 0, 0.0, 0.0,
          dstX, dstY, flip, std::move(columns), std::move(rows)};
}

NearestCase Hand(const char* name, int32_t inW, int32_t inH, int32_t srcX, int32_t srcY,
                 double xStep, double yStep, std::vector<int32_t> columns,
                 std::vector<int32_t> rows) {
  const int32_t outW = int32_t(columns.size()), outH = int32_t(rows.size());
  return {name, inW, inH, outW, outH, PlanFrom::kHand, 0, srcX, srcY, xStep, yStep,
          0, 0, false, std::move(columns), std::move(rows)};
}

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const NearestCase& c, std::ostream* os) { *os << c.name; }

ResizePlan PlanOf(const NearestCase& c, int32_t bpp) {
  const int32_t inStride = InputStride(uint16_t(bpp * 8), c.inWidth);
  if (c.from == PlanFrom::kResize) {
    return ComputeResizePlan(c.inWidth, c.inHeight, uint16_t(bpp * 8), c.inWidth, c.outWidth,
                             c.outHeight, bpp * c.outWidth, c.flag);
  }
  ResizePlan p{};
  p.srcX = c.srcX;
  p.srcY = c.srcY;
  p.srcW = c.inWidth - c.srcX;
  p.srcH = c.inHeight - c.srcY;
  p.dstW = c.outWidth;
  p.dstH = c.outHeight;
  p.xStep = c.xStep;
  p.yStep = c.yStep;
  p.outHeight = c.outHeight;
  p.inHeight = c.inHeight;
  p.inWidth = c.inWidth;
  p.outStride = bpp * c.outWidth;
  p.inStride = inStride;
  return p;
}

// The output frame the case describes: the fill everywhere, and source pixel
// (rows[i], columns[j]) at (dstY + i, dstX + j), mirrored when flipped.
Bytes ExpectedFrame(const NearestCase& c, int32_t bpp, uint8_t fill) {
  const int32_t outStride = bpp * c.outWidth;
  Bytes frame(size_t(outStride) * c.outHeight, fill);
  for (size_t i = 0; i < c.rows.size(); ++i) {
    const int32_t r = c.dstY + int32_t(i);
    const int32_t outRow = c.flip ? c.outHeight - 1 - r : r;
    for (size_t j = 0; j < c.columns.size(); ++j)
      for (int32_t k = 0; k < bpp; ++k)
        frame[size_t(outRow) * outStride + (c.dstX + j) * bpp + k] =
            PixelByte(c.rows[i], c.columns[j], k);
  }
  return frame;
}

const NearestCase kNearestCases[] = {
    // 5/3 and 1.5: positions 0, 1.67, 3.33 and 0, 1.5.
    Resize("FiveByThreeToThreeByTwo", 5, 3, 3, 2, kResizeStretch, 0, 0, false, {0, 1, 3}, {0, 1}),
    Resize("FiveByThreeToThreeByTwoFlipped", 5, 3, 3, 2, kResizeStretch, 0, 0, true, {0, 1, 3}, {0, 1}),
    // Six additions of 1/6 make 0.9999999999999999: seven copies, then five.
    Resize("TwoColumnsToTwelve", 2, 1, 12, 1, kResizeStretch, 0, 0, false,
           {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1}, {0}),
    Resize("TwoRowsToTwelve", 1, 2, 1, 12, kResizeStretch, 0, 0, false, {0},
           {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1}),
    // The column sum starts at srcX (1.9999999999999998 at the fourth pixel);
    // the row sum starts at 0 and adds srcY (2.0 at the fourth row).
    Hand("ColumnSumStartsAtTheOrigin", 3, 1, 1, 0, 1.0 / 3.0, 1.0, {1, 1, 1, 1, 2, 2}, {0}),
    Hand("RowSumAddsTheOriginEachRow", 1, 3, 0, 1, 1.0, 1.0 / 3.0, {0}, {1, 1, 1, 2, 2, 2}),
    // Crop: an exact copy of the centre, or the whole source at the centre.
    Resize("CropCutsTheCentre", 6, 5, 4, 3, kResizeCrop, 0, 0, false, {1, 2, 3, 4}, {1, 2, 3}),
    Resize("CropCentresInALargerFrame", 3, 2, 5, 4, kResizeCrop, 1, 1, false, {0, 1, 2}, {0, 1}),
    Resize("CropCentresInALargerFrameFlipped", 3, 2, 5, 4, kResizeCrop, 1, 1, true, {0, 1, 2}, {0, 1}),
    // Letterbox 6x2 into 3x4: one picture row at row 1 (row 2 when mirrored).
    Resize("Letterbox", 6, 2, 3, 4, kResizePreserveAspectRatio, 0, 1, false, {0, 2, 4}, {0}),
    Resize("LetterboxFlipped", 6, 2, 3, 4, kResizePreserveAspectRatio, 0, 1, true, {0, 2, 4}, {0}),
    // Fill 8x2 into 2x1: the middle four columns, every other one.
    Resize("FillCutsTheSides", 8, 2, 2, 1, kResizePreserveAspectRatioNoLetterbox, 0, 0, false,
           {2, 4}, {0}),
};

class ScaleNearestCases : public ::testing::TestWithParam<NearestCase> {};

TEST_P(ScaleNearestCases, WritesTheExpectedFrameInBothPixelSizes) {
  const NearestCase& c = GetParam();
  for (int32_t bpp : {3, 4}) {
    const ResizePlan plan = PlanOf(c, bpp);
    ASSERT_EQ(plan.dstX, c.dstX);
    ASSERT_EQ(plan.dstY, c.dstY);
    ASSERT_EQ(plan.dstW, int32_t(c.columns.size()));
    ASSERT_EQ(plan.dstH, int32_t(c.rows.size()));
    const Bytes input = InputFrame(bpp, c.inWidth, c.inHeight);
    for (uint8_t fill : kFills) {
      SCOPED_TRACE(::testing::Message() << bpp << " bytes per pixel, fill " << int(fill));
      const Bytes expected = ExpectedFrame(c, bpp, fill);

      Bytes out(expected.size(), fill);
      ScaleNearest(bpp, input.data(), out.data(), plan, c.flip);
      EXPECT_EQ(out, expected);

      Bytes direct(expected.size(), fill);
      (bpp == 3 ? ScaleNearest24 : ScaleNearest32)(input.data(), direct.data(), plan, c.flip);
      EXPECT_EQ(direct, expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, ScaleNearestCases, ::testing::ValuesIn(kNearestCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScaleNearest, PixelsMoveAsOpaqueGroups) {
  // Two pixels stretched to four; the fourth byte of a 32-bit pixel travels.
  const Bytes in32 = {1, 2, 3, 4, 5, 6, 7, 8};
  const ResizePlan plan32 = ComputeResizePlan(2, 1, 32, 2, 4, 1, 16, kResizeStretch);
  Bytes out32(16, 0xCD);
  ScaleNearest(4, in32.data(), out32.data(), plan32, false);
  EXPECT_EQ(out32, (Bytes{1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8}));

  const Bytes in24 = {1, 2, 3, 4, 5, 6, kRowPad, kRowPad};
  const ResizePlan plan24 = ComputeResizePlan(2, 1, 24, 2, 4, 1, 12, kResizeStretch);
  Bytes out24(12, 0xCD);
  ScaleNearest(3, in24.data(), out24.data(), plan24, false);
  EXPECT_EQ(out24, (Bytes{1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6}));
}

// Plans and pixel sizes that must leave the output as it was, reading nothing.
TEST(ScaleNearest, WritesNothingWithoutAPixelSizeOrADestination) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const int32_t big = std::numeric_limits<int32_t>::max();
  const ResizePlan stretch = ComputeResizePlan(5, 3, 24, 5, 3, 2, 9, kResizeStretch);
  struct Case {
    const char* what;
    int32_t bpp;
    ResizePlan plan;
  };
  auto hostile = [&](int32_t dstW, int32_t dstH) {
    return ResizePlan{big, big, 1, 1, big, big, dstW, dstH, nan, nan, 2, 3, 5, 9, 16};
  };
  const Case cases[] = {
      {"2 bytes per pixel", 2, stretch},
      {"5 bytes per pixel", 5, stretch},
      {"0 bytes per pixel", 0, stretch},
      {"-3 bytes per pixel", -3, stretch},
      {"dstW 0", 3, hostile(0, 2)},
      {"dstH 0", 4, hostile(3, 0)},
      {"dstW -1", 3, hostile(-1, 2)},
      {"dstH minimum", 4, hostile(3, std::numeric_limits<int32_t>::min())},
      {"empty input size", 3, ComputeResizePlan(0, 3, 24, 0, 3, 2, 9, kResizeStretch)},
      {"empty output size", 4, ComputeResizePlan(5, 3, 32, 5, -3, 2, 12, kResizeStretch)},
  };
  const Bytes input = InputFrame(4, 5, 3);
  for (const Case& c : cases) {
    for (bool flip : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", flip " << flip);
      Bytes out(4 * 3 * 2, 0xCD);
      ScaleNearest(c.bpp, input.data(), out.data(), c.plan, flip);
      EXPECT_EQ(out, Bytes(out.size(), 0xCD));
    }
  }
}

TEST(ScaleNearest, ZeroExtentLetterboxWritesNoRow) {
  // 2000x10 into 100x100 keeps the aspect ratio in 100 x 0.5 pixels; and the
  // same on the other axis.
  const int32_t sizes[][2] = {{2000, 10}, {10, 2000}};
  for (const auto& size : sizes) {
    for (int32_t bpp : {3, 4}) {
      for (bool flip : {false, true}) {
        SCOPED_TRACE(::testing::Message() << size[0] << "x" << size[1] << ", " << bpp
                                          << " bytes per pixel, flip " << flip);
        const ResizePlan plan = ComputeResizePlan(size[0], size[1], uint16_t(bpp * 8), size[0],
                                                  100, 100, bpp * 100, kResizePreserveAspectRatio);
        ASSERT_EQ(int64_t{plan.dstW} * plan.dstH, 0);
        const Bytes input(size_t(plan.inStride) * size[1], 0x11);
        Bytes out(size_t(bpp) * 100 * 100, 0xCD);
        ScaleNearest(bpp, input.data(), out.data(), plan, flip);
        EXPECT_EQ(out, Bytes(out.size(), 0xCD));
      }
    }
  }
}

// Every plan ComputeResizePlan makes for small frames reads inside the source
// rectangle and writes only the destination rectangle; the buffers are
// exactly as large as the frames, so the sanitizer sees any stray access.
TEST(ScaleNearest, StaysInsideBothRectanglesForEverySmallPlan) {
  const int32_t bpp = 3;
  const uint8_t fill = 0xCD;
  for (int32_t inW = 1; inW <= 6; ++inW)
    for (int32_t inH = 1; inH <= 6; ++inH) {
      const Bytes input = InputFrame(bpp, inW, inH);
      for (int32_t outW = 1; outW <= 6; ++outW)
        for (int32_t outH = 1; outH <= 6; ++outH)
          for (int32_t flag = 0; flag <= 3; ++flag)
            for (bool flip : {false, true}) {
              const ResizePlan p =
                  ComputeResizePlan(inW, inH, 24, inW, outW, outH, bpp * outW, flag);
              Bytes out(size_t(bpp) * outW * outH, fill);
              ScaleNearest(bpp, input.data(), out.data(), p, flip);
              // A source extent cut to 0 keeps reading its origin.
              const int32_t lastColumn = p.srcX + (p.srcW > 0 ? p.srcW - 1 : 0);
              const int32_t lastRow = p.srcY + (p.srcH > 0 ? p.srcH - 1 : 0);
              for (int32_t y = 0; y < outH; ++y)
                for (int32_t x = 0; x < outW; ++x) {
                  const int32_t r = flip ? outH - 1 - y : y;
                  const bool inside = r >= p.dstY && r < p.dstY + p.dstH && x >= p.dstX &&
                                      x < p.dstX + p.dstW;
                  const uint8_t* px = &out[size_t(y) * bpp * outW + size_t(x) * bpp];
                  const int32_t code = px[0];
                  const int32_t row = code / 16, column = code % 16;
                  const bool ok =
                      inside ? (row >= p.srcY && row <= lastRow && column >= p.srcX &&
                                column <= lastColumn && px[1] == PixelByte(row, column, 1) &&
                                px[2] == PixelByte(row, column, 2))
                             : (px[0] == fill && px[1] == fill && px[2] == fill);
                  ASSERT_TRUE(ok) << inW << "x" << inH << " -> " << outW << "x" << outH
                                  << " flag " << flag << " flip " << flip << ": output (" << y
                                  << ", " << x << ") holds " << int(px[0]) << " "
                                  << int(px[1]) << " " << int(px[2]);
                }
            }
    }
}

}  // namespace
}  // namespace corvantis
