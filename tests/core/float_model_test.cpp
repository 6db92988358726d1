// The scalers pick pixels by truncating double running sums, so every double
// operation must round to 53 bits. These expectations hold for IEEE double
// arithmetic (SSE2) and fail under x87 80-bit extended precision, so the
// 32-bit build fails here the day x87 code creeps back in.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <ostream>
#include <vector>

#include "core/resize_plan.h"
#include "core/scale_nearest.h"

namespace corvantis {
namespace {

TEST(FloatModel, DoublesRoundTo53Bits) {
  // volatile, so the compiler cannot fold the arithmetic away.
  volatile double big = 1e16;
  volatile double one = 1.0;
  // 1e16 + 1 is a tie between 1e16 and 1e16 + 2 in 53 bits and rounds to
  // 1e16; 64 bits hold it exactly and the difference would be 1.0.
  const double lost = (big + one) - big;
  EXPECT_EQ(lost, 0.0);

  // Ten additions of the double nearest 0.2 fall short of 2 in 53 bits; in
  // 64 bits they pass it by far enough that storing the sum as a double
  // still gives 2.0. (Only the truncation is checked, so that the sum may
  // stay in a register.)
  volatile double fifth = 0.2;
  double sum = 0.0;
  for (int i = 0; i < 10; ++i) sum += fifth;
  EXPECT_EQ(static_cast<int32_t>(sum), 1);

#ifdef FLT_EVAL_METHOD
  EXPECT_EQ(FLT_EVAL_METHOD, 0) << "double expressions must be evaluated as double";
#endif
}

struct RunningSumCase {
  int32_t inSize;                   // square input frame
  int32_t outSize;                  // square output frame
  std::vector<int32_t> sourceIndex;  // source column (and row) per output one
};

void PrintTo(const RunningSumCase& c, std::ostream* os) {
  *os << c.inSize << "x" << c.inSize << " -> " << c.outSize << "x" << c.outSize;
}

const RunningSumCase kRunningSumCases[] = {
    // Steps of 1/3: the fourth position is exactly 1.0 in 53 bits but
    // 1 - 2^-54 in 64, which truncates to 0 when converted straight from
    // the register.
    {2, 6, {0, 0, 0, 1, 1, 1}},
    // Steps of 0.2: the eleventh position is 1.9999999999999998 in 53 bits
    // but above 2 in 64, even after rounding to a double (five copies of
    // each pixel under x87 instead of 5, 6 and 4).
    {3, 15, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2}},
};

class NearestRunningSums : public ::testing::TestWithParam<RunningSumCase> {};

TEST_P(NearestRunningSums, RoundTo53Bits) {
  const RunningSumCase& c = GetParam();
  const int32_t bpp = 4;
  const int32_t inStride = bpp * c.inSize, outStride = bpp * c.outSize;
  std::vector<uint8_t> input(size_t(inStride) * c.inSize);
  for (size_t i = 0; i < input.size(); ++i) input[i] = uint8_t(i + 1);
  const ResizePlan plan = ComputeResizePlan(c.inSize, c.inSize, 32, c.inSize, c.outSize,
                                            c.outSize, outStride, kResizeStretch);

  std::vector<uint8_t> expected;
  for (int32_t y = 0; y < c.outSize; ++y)
    for (int32_t x = 0; x < c.outSize; ++x) {
      const uint8_t* pixel = &input[size_t(c.sourceIndex[y]) * inStride +
                                    size_t(c.sourceIndex[x]) * bpp];
      expected.insert(expected.end(), pixel, pixel + bpp);
    }

  std::vector<uint8_t> out(expected.size(), 0xCD);
  ScaleNearest(bpp, input.data(), out.data(), plan, false);
  EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(FloatModel, NearestRunningSums, ::testing::ValuesIn(kRunningSumCases),
                         [](const auto& info) {
                           return "Steps" + std::to_string(info.param.inSize) + "Over" +
                                  std::to_string(info.param.outSize);
                         });

}  // namespace
}  // namespace corvantis
