/*
 * Checks two pieces of integer and floating-point arithmetic: the plan that places a source
 * rectangle in a destination frame, and the row strides and image sizes of RGB frames. Table rows
 * go through ComputeResizePlan, and SamePlan compares the result with a plan built from literals,
 * field by field. The frame-format tests then pin InputStride, OutputStride, OutputImageSize,
 * DibStride and RoundUpToFour to literal numbers, including inputs where 32 bits overflow.
 * InputStride also supplies an expected value in the equal-sizes test, so that test relies on the
 * literals checked further down. The tests share only constants and can run in any order.
 */
#include "core/resize_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>

#include "core/frame_format.h"

namespace corvantis {
namespace {

// The step expected when a positive source extent is divided by a destination extent of 0, as 10 /
// 0 in the 2000x10 letterbox row. Infinity equals itself, so such rows need no special comparison.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Field-by-field comparison; steps compare as doubles, bit for bit.
::testing::AssertionResult SamePlan(const ResizePlan& actual, const ResizePlan& expected) {
  std::ostringstream diff;
  // 17 significant digits tell any two different doubles apart, so steps that differ only in the
  // last bit do not print as the same number.
  diff.precision(17);
  auto field = [&diff](const char* name, auto a, auto e) {
    // Differences are collected rather than returned at the first one, so a single failure shows
    // the whole wrong plan. A NaN step equals nothing, so it is reported too.
    if (!(a == e)) diff << "\n  " << name << ": " << a << ", expected " << e;
  };
  field("srcX", actual.srcX, expected.srcX);
  field("srcY", actual.srcY, expected.srcY);
  field("srcW", actual.srcW, expected.srcW);
  field("srcH", actual.srcH, expected.srcH);
  field("dstX", actual.dstX, expected.dstX);
  field("dstY", actual.dstY, expected.dstY);
  field("dstW", actual.dstW, expected.dstW);
  field("dstH", actual.dstH, expected.dstH);
  field("xStep", actual.xStep, expected.xStep);
  field("yStep", actual.yStep, expected.yStep);
  field("outHeight", actual.outHeight, expected.outHeight);
  field("inHeight", actual.inHeight, expected.inHeight);
  field("inWidth", actual.inWidth, expected.inWidth);
  field("outStride", actual.outStride, expected.outStride);
  field("inStride", actual.inStride, expected.inStride);
  if (diff.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "plans differ:" << diff.str();
}

// An RGB24 stream as negotiation leaves it: input biWidth = input width,
// output stride = 3 * output width.
ResizePlan Rgb24Plan(int32_t inWidth, int32_t inHeight, int32_t outWidth,
                     int32_t outHeight, int32_t flag) {
  // The input width goes in twice, as picture width and as header width; the second sets the input
  // pitch, so 301 gives 904. The output stride has no padding: 301 would give 903.
  return ComputeResizePlan(inWidth, inHeight, 24, inWidth, outWidth, outHeight,
                           3 * outWidth, flag);
}

// Rows of the table fill this by position: input and output sizes, flag, source rectangle,
// destination rectangle, steps, input stride. The remaining plan fields follow from the sizes, so
// the test derives them.
struct PlanCase {
  int32_t inWidth, inHeight, outWidth, outHeight, flag;
  int32_t srcX, srcY, srcW, srcH;
  int32_t dstX, dstY, dstW, dstH;
  // Rows write these as divisions such as 320.0 / 266.0, because a rounded decimal like 1.203008
  // would fail the exact comparison.
  double xStep, yStep;  // the quotients the plan must hold exactly
  int32_t inStride;
  const char* steps;    // the same, rounded, for the reader
};

// Flag 0 stretches; flag 1 copies unscaled, cropping or centring each axis on its own; flag 2 fits
// the whole source with bars; flag 3 cuts the source to fill the destination. For 320x240 to
// 300x200, flag 2 takes the height ratio 1.2: 320 / 1.2 = 266.67 truncates to 266, and the margin
// is (300 - 266) / 2 = 17. Flag 3 keeps the width: 200 * 320 / 300 = 213.33 truncates to 213,
// starting at (240 - 213) / 2 = 13. Steps are divided from the truncated extents, hence 320 / 266.
const PlanCase kPlanCases[] = {
    // The worked plans.
    {320, 240, 300, 200, 0, 0, 0, 320, 240, 0, 0, 300, 200, 320.0 / 300.0, 240.0 / 200.0, 960, "1.066667, 1.2"},
    {320, 240, 300, 200, 1, 10, 20, 300, 200, 0, 0, 300, 200, 1.0, 1.0, 960, "1.0, 1.0"},
    {320, 240, 300, 200, 2, 0, 0, 320, 240, 17, 0, 266, 200, 320.0 / 266.0, 240.0 / 200.0, 960, "1.203008, 1.2"},
    {320, 240, 300, 200, 3, 0, 13, 320, 213, 0, 0, 300, 200, 320.0 / 300.0, 213.0 / 200.0, 960, "1.066667, 1.065"},
    {720, 480, 640, 480, 2, 0, 0, 720, 480, 0, 27, 640, 426, 720.0 / 640.0, 480.0 / 426.0, 2160, "1.125, 1.126761"},
    {720, 480, 640, 480, 3, 40, 0, 640, 480, 0, 0, 640, 480, 1.0, 1.0, 2160, "1.0, 1.0"},
    {1920, 1080, 640, 480, 2, 0, 0, 1920, 1080, 0, 60, 640, 360, 3.0, 3.0, 5760, "3.0, 3.0"},
    {1920, 1080, 640, 480, 3, 240, 0, 1440, 1080, 0, 0, 640, 480, 2.25, 2.25, 5760, "2.25, 2.25"},
    {320, 240, 400, 300, 1, 0, 0, 320, 240, 40, 30, 320, 240, 1.0, 1.0, 960, "1.0, 1.0"},
    {640, 480, 720, 400, 1, 0, 40, 640, 400, 40, 0, 640, 400, 1.0, 1.0, 1920, "1.0, 1.0"},
    {321, 241, 300, 200, 1, 10, 20, 300, 200, 0, 0, 300, 200, 1.0, 1.0, 964, "1.0, 1.0"},
    // Odd differences leave the extra pixel on the high side, both ways.
    {301, 201, 300, 200, 1, 0, 0, 300, 200, 0, 0, 300, 200, 1.0, 1.0, 904, "1.0, 1.0"},
    {299, 199, 300, 200, 1, 0, 0, 299, 199, 0, 0, 299, 199, 1.0, 1.0, 900, "1.0, 1.0"},
    // Equal aspect ratios take the stretch plan under both aspect flags.
    {320, 240, 640, 480, 2, 0, 0, 320, 240, 0, 0, 640, 480, 0.5, 0.5, 960, "0.5, 0.5"},
    {320, 240, 640, 480, 3, 0, 0, 320, 240, 0, 0, 640, 480, 0.5, 0.5, 960, "0.5, 0.5"},
    // ... also where the other branch would lose a pixel: 98 x (1 / 49) and
    // 6 / (3 / 59) fall just short of 2 and 118.
    {1, 49, 2, 98, 2, 0, 0, 1, 49, 0, 0, 2, 98, 0.5, 0.5, 4, "0.5, 0.5"},
    {1, 49, 2, 98, 3, 0, 0, 1, 49, 0, 0, 2, 98, 0.5, 0.5, 4, "0.5, 0.5"},
    {3, 59, 6, 118, 2, 0, 0, 3, 59, 0, 0, 6, 118, 0.5, 0.5, 12, "0.5, 0.5"},
    {3, 59, 6, 118, 3, 0, 0, 3, 59, 0, 0, 6, 118, 0.5, 0.5, 12, "0.5, 0.5"},
    // Cut extents truncate (2 * 4/3 and 2 / 0.75 are 2.67), never round.
    {5, 2, 4, 3, 3, 1, 0, 2, 2, 0, 0, 4, 3, 2.0 / 4.0, 2.0 / 3.0, 16, "0.5, 0.666667"},
    {2, 5, 3, 4, 3, 0, 1, 2, 2, 0, 0, 3, 4, 2.0 / 3.0, 2.0 / 4.0, 8, "0.666667, 0.5"},
    // Unknown flags stretch.
    {320, 240, 300, 200, 4, 0, 0, 320, 240, 0, 0, 300, 200, 320.0 / 300.0, 240.0 / 200.0, 960, "1.066667, 1.2"},
    {320, 240, 300, 200, -1, 0, 0, 320, 240, 0, 0, 300, 200, 320.0 / 300.0, 240.0 / 200.0, 960, "1.066667, 1.2"},
    {320, 240, 300, 200, kMax, 0, 0, 320, 240, 0, 0, 300, 200, 320.0 / 300.0, 240.0 / 200.0, 960, "1.066667, 1.2"},
    {320, 240, 300, 200, kMin, 0, 0, 320, 240, 0, 0, 300, 200, 320.0 / 300.0, 240.0 / 200.0, 960, "1.066667, 1.2"},
    // A letterbox extent that truncates to 0 (100 / 200 and 100 * 0.005).
    {2000, 10, 100, 100, 2, 0, 0, 2000, 10, 0, 50, 100, 0, 20.0, kInfinity, 6000, "20.0, inf"},
    {10, 2000, 100, 100, 2, 0, 0, 10, 2000, 50, 0, 0, 100, kInfinity, 20.0, 32, "inf, 20.0"},
};

TEST(ComputeResizePlan, GivesTheWorkedPlans) {
  for (const PlanCase& c : kPlanCases) {
    SCOPED_TRACE(::testing::Message() << c.inWidth << "x" << c.inHeight << " -> " << c.outWidth
                                      << "x" << c.outHeight << " flag " << c.flag
                                      << ", steps " << c.steps);
    // Values are given by position, with outHeight ahead of inHeight and inWidth. These are all
    // int32_t, so a swapped pair would still compile and show only as a failed comparison.
    const ResizePlan expected{c.srcX,      c.srcY,     c.srcW,    c.srcH,
                              c.dstX,      c.dstY,     c.dstW,    c.dstH,
                              c.xStep,     c.yStep,    c.outHeight, c.inHeight,
                              c.inWidth,   3 * c.outWidth, c.inStride};
    EXPECT_TRUE(SamePlan(Rgb24Plan(c.inWidth, c.inHeight, c.outWidth, c.outHeight, c.flag),
                         expected));
  }
}

TEST(ComputeResizePlan, TakesTheInputStrideFromTheHeader) {
  // biWidth and the bit count of the header, not the input width, set the pitch.
  const ResizePlan plan = ComputeResizePlan(301, 2, 32, 320, 10, 10, 40, kResizeStretch);
  // 320 header columns of 4 bytes make 1280; the picture width of 301 would have given 1204.
  EXPECT_EQ(plan.inStride, 1280);
  EXPECT_EQ(plan.inWidth, 301);
  EXPECT_EQ(plan.outStride, 40);
}

TEST(ComputeResizePlan, EqualSizesGiveFullFramesUnderEveryFlag) {
  // Width 301 makes the two strides differ (904 in, 903 out), and a width of 1 does the same with
  // 4 and 3.
  const int32_t sizes[][2] = {{320, 240}, {301, 7}, {1, 1}, {1, 1000}};
  for (const auto& size : sizes) {
    for (int32_t flag : {kMin, -1, 0, 1, 2, 3, 4, kMax}) {
      SCOPED_TRACE(::testing::Message() << size[0] << "x" << size[1] << " flag " << flag);
      const int32_t w = size[0], h = size[1];
      const ResizePlan expected{0, 0, w, h, 0, 0, w, h, 1.0, 1.0, h, h, w, 3 * w,
                                InputStride(24, w)};
      EXPECT_TRUE(SamePlan(Rgb24Plan(size[0], size[1], size[0], size[1], flag), expected));
    }
  }
}

// One extent of zero or less, on either side, empties the whole plan. The steps are then 0.0,
// unlike a letterbox extent that truncates to 0, where the plan keeps its rectangles and an
// infinite step.
TEST(ComputeResizePlan, EmptySizesGiveAnEmptyPlan) {
  const int32_t sizes[][4] = {
      {0, 240, 300, 200},  {320, 0, 300, 200},   {320, 240, 0, 200},    {320, 240, 300, 0},
      {-1, 240, 300, 200}, {320, -240, 300, 200}, {320, 240, -300, 200}, {320, 240, 300, -1},
      {kMin, kMin, kMin, kMin}, {kMax, kMax, kMin, kMax}, {0, 0, 0, 0},
  };
  for (const auto& s : sizes) {
    for (int32_t flag : {-1, 0, 1, 2, 3, 4}) {
      SCOPED_TRACE(::testing::Message() << s[0] << "x" << s[1] << " -> " << s[2] << "x" << s[3]
                                        << " flag " << flag);
      // The stream's own values are kept as given; only the rectangles and
      // the steps stay empty.
      const ResizePlan expected{0, 0, 0, 0, 0, 0, 0, 0, 0.0, 0.0, s[3], s[1], s[0], 900, 960};
      // Header width 320 and output stride 900 stay fixed while the sizes vary, so the expected
      // strides 960 and 900 hold even for a negative input width.
      EXPECT_TRUE(SamePlan(ComputeResizePlan(s[0], s[1], 24, 320, s[2], s[3], 900, flag),
                           expected));
    }
  }
}

// Extreme positive sizes keep the rectangles inside both frames.
TEST(ComputeResizePlan, RectanglesStayInsideTheFramesForExtremeSizes) {
  // The values near kMax make products of two extents far exceed 32 bits, while 1, 2 and 3 bring
  // out truncation to very small or zero extents.
  const int32_t extents[] = {1, 2, 3, 1000, kMax - 1, kMax};
  for (int32_t inW : extents)
    for (int32_t inH : extents)
      for (int32_t outW : extents)
        for (int32_t outH : extents)
          for (int32_t flag = 0; flag <= 3; ++flag) {
            const ResizePlan p = ComputeResizePlan(inW, inH, 32, inW, outW, outH, 0, flag);
            // Offset and extent are added in 64 bits, since two non-negative int32_t values can
            // sum past kMax and a wrapped sum would pass as inside.
            const bool inside =
                p.srcX >= 0 && p.srcW >= 0 && int64_t{p.srcX} + p.srcW <= inW &&
                p.srcY >= 0 && p.srcH >= 0 && int64_t{p.srcY} + p.srcH <= inH &&
                p.dstX >= 0 && p.dstW >= 0 && int64_t{p.dstX} + p.dstW <= outW &&
                p.dstY >= 0 && p.dstH >= 0 && int64_t{p.dstY} + p.dstH <= outH;
            // ASSERT stops at the first bad combination; the loops cover 5184 plans, and one
            // message is enough to reproduce a failure.
            ASSERT_TRUE(inside) << inW << "x" << inH << " -> " << outW << "x" << outH
                                << " flag " << flag << ": src " << p.srcX << "," << p.srcY
                                << " " << p.srcW << "x" << p.srcH << ", dst " << p.dstX << ","
                                << p.dstY << " " << p.dstW << "x" << p.dstH;
          }
}

struct StrideCase {
  uint16_t bitCount;
  int32_t width;
  int32_t inputStride;
  int32_t outputStride;
  // Here the pixel count is rounded up to a multiple of 4, not the byte count: 301 pixels become
  // 304, and 304 * 3 = 912. The input stride pads bytes (903 to 904) and the output stride pads
  // nothing (903), so the three values are not interchangeable.
  int64_t imageBytesPerRow;  // output image size of one row
};

const StrideCase kStrideCases[] = {
    {24, 300, 900, 900, 900},    {24, 301, 904, 903, 912},    {24, 302, 908, 906, 912},
    {32, 300, 1200, 1200, 1200}, {32, 301, 1204, 1204, 1216},
};

TEST(FrameFormat, StridesAndImageSizes) {
  for (const StrideCase& c : kStrideCases) {
    SCOPED_TRACE(::testing::Message() << "RGB" << c.bitCount << ", width " << c.width);
    EXPECT_EQ(InputStride(c.bitCount, c.width), c.inputStride);
    EXPECT_EQ(OutputStride(c.bitCount, c.width), c.outputStride);
    EXPECT_EQ(OutputImageSize(c.bitCount >> 3, c.width, 7), c.imageBytesPerRow * 7);
    EXPECT_EQ(DibStride(c.bitCount, c.width), c.inputStride);
  }
}

// The DIB stride in 64 bits: where the 32-bit input stride wraps, it does
// not; zero and negative widths give the truncating division's value.
TEST(FrameFormat, DibStrideDoesNotWrap) {
  // Each row is bit count, width, stride, following (bits * width + 31) / 32 * 4. For 32 bits and
  // width -8, -256 + 31 = -225, which divided by 32 truncates to -7 and gives -28.
  const int64_t cases[][3] = {
      {24, 1, 4},           {32, 1, 4},           {24, 5, 16},          {1, 33, 8},
      {32, kMax, 8589934588}, {65535, kMax, 17591917600772}, {24, 0, 0}, {24, -1, 0},
      {32, -8, -28},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DibStride(c[0], c[1]), c[2]) << c[0] << " bits, width " << c[1];
  }
  // Evaluated by the compiler, so the build breaks if DibStride stops being usable in constant
  // expressions.
  static_assert(DibStride(24, 301) == 904, "a constant expression");
}

TEST(FrameFormat, RoundUpToFour) {
  // kMax - 3 is the largest multiple of 4 in 32 bits: it maps to itself, and kMax - 4 still rounds
  // up to it.
  const int32_t cases[][2] = {{301, 304}, {300, 300}, {1, 4},       {0, 0},
                              {2, 4},     {3, 4},     {kMax - 3, kMax - 3}, {kMax - 4, kMax - 3}};
  for (const auto& c : cases) EXPECT_EQ(RoundUpToFour(c[0]), c[1]) << "count " << c[0];
  // Past the last multiple of 4 the 32-bit result wraps (and stays defined).
  EXPECT_EQ(RoundUpToFour(kMax), kMin);
}

// Any header values give the wrapped 32-bit formula, with no overflow.
TEST(FrameFormat, HostileSizesStayDefined) {
  // Adding 31 to -32 gives -1, which is then shifted as unsigned: 0xFFFFFFFF >> 5 is 0x07FFFFFF,
  // times 4 is 0x1FFFFFFC. A signed division would give 0 instead.
  EXPECT_EQ(InputStride(32, kMax), 0x1FFFFFFC);     // 32 * kMax wraps to -32
  EXPECT_EQ(InputStride(65535, kMin), 0x10000000);  // product wraps to kMin
  EXPECT_EQ(InputStride(24, -1), 0);                // -24 + 31 = 7
  EXPECT_EQ(InputStride(0, 1000), 0);
  // 4 * kMax is 0x1FFFFFFFC, whose low 32 bits read as -4.
  EXPECT_EQ(OutputStride(32, kMax), -4);
  EXPECT_EQ(OutputStride(24, 0x40000000), -0x40000000);  // 3 * 2^30 wraps
  // The width is rounded up in 64 bits, to 2^31, where RoundUpToFour would wrap to kMin; 4 * 2^31
  // is 2^33.
  EXPECT_EQ(OutputImageSize(4, kMax, 1), int64_t{1} << 33);
  // The true product, nearly 2^64, does not fit int64_t, so the size saturates at the maximum
  // instead of wrapping; the next case saturates at the minimum.
  EXPECT_EQ(OutputImageSize(4, kMax, kMax), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(OutputImageSize(kMin, kMax, kMax), std::numeric_limits<int64_t>::min());
  // Width -1 rounds up to 0, so the size is 0.
  EXPECT_EQ(OutputImageSize(4, -1, 10), 0);
  // A negative row count keeps its sign: 304 * 3 * -2 = -1824.
  EXPECT_EQ(OutputImageSize(3, 301, -2), -1824);
}

}  // namespace
}  // namespace corvantis
