// The resampling filters (methods 12 to 14): their taps, worked frames
// through every row level, whole-frame properties, the dispatch of the
// transform and a seeded sweep of every fast level against the reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "core/fast/level_pick.h"
#include "core/fast/cpu_features.h"
#include "core/fast/resample_rows.h"
#include "core/fast/resample_tables.h"
#include "core/frame_bounds.h"
#include "core/frame_transform.h"
#include "core/resample_weights.h"
#include "core/resize_plan.h"
#include "tests/core/buffer_frame.h"
#include "tests/memory/guarded_block.h"
#include "same_frame.h"

namespace corvantis {
namespace {

using testing::GuardedBlock;
using testing::SameFrame;

constexpr ScaleMethod kMethods[] = {kMethodLinear, kMethodArea, kMethodLanczos3};
constexpr ResampleKernel kKernels[] = {ResampleKernel::kLinear, ResampleKernel::kArea,
                                       ResampleKernel::kLanczos3};

int32_t StrideOf(int32_t bpp, int32_t w) { return (bpp * w + 3) & ~3; }

ResizePlan PlanOf(int32_t bpp, int32_t inW, int32_t inH, int32_t outW, int32_t outH,
                  int32_t flag, int32_t outStride = 0) {
  return ComputeResizePlan(inW, inH, static_cast<uint16_t>(8 * bpp), inW, outW, outH,
                           outStride ? outStride : bpp * outW, flag);
}

size_t InBytes(const ResizePlan& p) { return size_t(p.inStride) * size_t(p.inHeight); }

// Random bytes with the extremes often, so that Lanczos overshoots and
// clamps.
void FillWithExtremes(GuardedBlock& in, std::mt19937& rng) {
  for (size_t b = 0; b < in.size(); ++b) {
    const uint32_t r = rng();
    in.data()[b] = r % 4 == 0 ? 0 : r % 4 == 1 ? 255 : uint8_t(r >> 8);
  }
}
size_t OutBytes(const ResizePlan& p) { return size_t(p.outStride) * size_t(p.outHeight); }

// One axis: the source rectangle [offset, offset + length) of a frame.
struct AxisCase {
  int32_t offset, length, dst, frame;
};

std::vector<AxisCase> AxisCases() {
  std::vector<AxisCase> cases = {{0, 1, 1, 1},   {0, 1, 9, 1},     {0, 2, 1, 2},
                                 {0, 4, 2, 4},   {0, 2, 4, 2},     {3, 10, 7, 16},
                                 {0, 73, 10, 73}, {0, 10, 73, 10}, {5, 30, 30, 40},
                                 {0, 1920, 1280, 1920}, {0, 3, 1000, 3}, {1, 1000, 3, 1002},
                                 // An empty extent (a fill's cut): every centre at the offset.
                                 {10, 0, 8, 20},  {0, 0, 3, 1}};
  std::mt19937 rng(1313);
  for (int k = 0; k < 200; ++k) {
    const int32_t frame = 1 + int32_t(rng() % 300);
    const int32_t length = 1 + int32_t(rng() % uint32_t(frame));
    const int32_t offset = int32_t(rng() % uint32_t(frame - length + 1));
    cases.push_back({offset, length, 1 + int32_t(rng() % 400), frame});
  }
  return cases;
}

TEST(ResampleWeights, EveryIndexSumsToOneInFixedPointAndStaysInTheFrame) {
  for (ResampleKernel kernel : kKernels) {
    for (const AxisCase& c : AxisCases()) {
      SCOPED_TRACE(::testing::Message() << "kernel " << int(kernel) << " offset " << c.offset
                                        << " length " << c.length << " dst " << c.dst
                                        << " frame " << c.frame);
      ResampleAxis axis;
      ASSERT_TRUE(BuildResampleAxis(kernel, c.offset, c.length, c.dst, c.frame, axis));
      ASSERT_EQ(axis.count, c.dst);
      EXPECT_EQ(axis.stride % 2, 0);
      EXPECT_LE(axis.stride, ResampleTapBound(kernel, c.length, c.dst));
      for (int32_t j = 0; j < c.dst; ++j) {
        SCOPED_TRACE(j);
        const int32_t first = axis.first[size_t(j)], used = axis.used[size_t(j)];
        ASSERT_GE(first, 0);
        ASSERT_GE(used, 1);
        ASSERT_LE(used, axis.stride);
        ASSERT_LE(first + used, c.frame);
        const int16_t* w = axis.WeightsOf(j);
        int32_t sum = 0, absolute = 0;
        for (int32_t k = 0; k < axis.stride; ++k) {
          sum += w[k];
          absolute += std::abs(int32_t{w[k]});
          if (k >= used) {
            ASSERT_EQ(w[k], 0) << "tap " << k << " past the used ones";
          }
        }
        ASSERT_EQ(sum, kResampleWeightOne) << "index " << j;
        // The intermediate row cannot saturate: |m| <= 255 * 64 * (sum |q|) / 2^14.
        ASSERT_LE(255 * 64 * int64_t{absolute}, int64_t{32767} * kResampleWeightOne)
            << "index " << j;
      }
    }
  }
}

TEST(ResampleWeights, QuantisedTapsAreTheRoundedDoublesBarTheLargest) {
  for (ResampleKernel kernel : kKernels) {
    for (const AxisCase& c : AxisCases()) {
      ResampleAxis axis;
      ASSERT_TRUE(BuildResampleAxis(kernel, c.offset, c.length, c.dst, c.frame, axis));
      for (int32_t j = 0; j < c.dst; j += 7) {
        int32_t first = -1;
        const std::vector<double> w =
            ResampleDoubleWeights(kernel, c.offset, c.length, c.dst, c.frame, j, &first);
        ASSERT_EQ(first, axis.first[size_t(j)]);
        ASSERT_EQ(int32_t(w.size()), axis.used[size_t(j)]);
        size_t largest = 0;
        for (size_t k = 1; k < w.size(); ++k)
          if (w[k] > w[largest]) largest = k;
        for (size_t k = 0; k < w.size(); ++k) {
          const double exact = w[k] * kResampleWeightOne;
          const double q = axis.WeightsOf(j)[k];
          // The largest weight takes the rounding remainder of the others.
          EXPECT_LE(std::fabs(q - exact), k == largest ? 0.5 * double(w.size()) : 0.5)
              << "index " << j << " tap " << k;
        }
      }
    }
  }
}

// Worked frames with their exact bytes, run through every level.
struct WorkedCase {
  const char* name;
  ScaleMethod method;
  int32_t bpp, inW, inH, outW, outH;
  std::vector<uint8_t> in;        // rows padded to 4 bytes
  std::vector<uint8_t> expected;  // packed output rows
};

std::vector<WorkedCase> WorkedCases() {
  return {
      // Area 4x2 -> 2x1: each output byte is its 2x2 block's mean, half up.
      {"AreaMeansOfBlocks", kMethodArea, 4, 4, 2, 2, 1,
       {10, 0, 255, 1, 20, 0, 255, 2, 30, 1, 0, 3, 40, 1, 0, 4,
        30, 1, 255, 1, 41, 0, 254, 1, 50, 2, 0, 5, 60, 2, 0, 6},
       {25, 0, 255, 1, 45, 2, 0, 5}},
      // Linear 2 -> 4 across: the outer columns' taps past the frame are
      // dropped, the inner ones blend 3/4 and 1/4.
      {"LinearUpAcross", kMethodLinear, 3, 2, 1, 4, 1,
       {0, 100, 200, 100, 0, 40, 0, 0},
       {0, 100, 200, 25, 75, 160, 75, 25, 80, 100, 0, 40}},
      // Area when enlarging is the box of radius 1/2: each output pixel is
      // the source pixel its centre falls in (a centre on a border takes
      // the right-hand pixel).
      {"AreaUpIsTheBox", kMethodArea, 4, 2, 1, 3, 1,
       {1, 2, 3, 4, 5, 6, 7, 8},
       {1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8}},
      // Area 3 -> 2: the middle pixel is split between the two outputs.
      {"AreaSplitsAPixel", kMethodArea, 3, 3, 1, 2, 1,
       {0, 90, 30, 60, 90, 30, 120, 0, 31, 0, 0, 0},
       {20, 90, 30, 100, 30, 31}},
  };
}

class ResampleLevels : public ::testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override {
    if (!SimdLevelRuns(GetParam())) GTEST_SKIP() << "processor lacks the set";
  }
};

TEST_P(ResampleLevels, WorkedFramesGiveTheirBytes) {
  for (const WorkedCase& c : WorkedCases()) {
    SCOPED_TRACE(c.name);
    const ResizePlan plan = PlanOf(c.bpp, c.inW, c.inH, c.outW, c.outH, kResizeStretch);
    ASSERT_EQ(c.in.size(), InBytes(plan));
    ASSERT_EQ(c.expected.size(), OutBytes(plan));
    GuardedBlock in(c.in.size(), 0);
    std::memcpy(in.data(), c.in.data(), c.in.size());
    for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
      GuardedBlock out(OutBytes(plan), fill);
      ResampleTables tables;
      ASSERT_TRUE(tables.Prepare(c.method, c.bpp, plan, GetParam()));
      tables.Run(in.data(), out.data(), false);
      EXPECT_TRUE(SameFrame(c.expected, out.Copy(), plan.outStride, c.bpp));
    }
  }
}

// The fast levels against the reference: a seeded table of sizes, flags,
// flips, odd widths and padded output rows, whole frames, zero tolerance.
TEST_P(ResampleLevels, SeededSweepMatchesTheReference) {
  const SimdLevel level = GetParam();
  std::mt19937 rng(0xC0FFEE);
  for (int k = 0; k < 180; ++k) {
    const ScaleMethod method = kMethods[k % 3];
    const int32_t bpp = (k / 3) % 2 ? 4 : 3;
    const int32_t inW = 1 + int32_t(rng() % 97), inH = 1 + int32_t(rng() % 41);
    const int32_t outW = 1 + int32_t(rng() % 131), outH = 1 + int32_t(rng() % 37);
    const int32_t flags[] = {kResizeStretch, kResizePreserveAspectRatio,
                             kResizePreserveAspectRatioNoLetterbox};
    const int32_t flag = flags[rng() % 3];
    const bool flip = rng() % 2 != 0;
    const int32_t outStride = bpp * outW + int32_t(rng() % 3) * 4;
    const ResizePlan plan = PlanOf(bpp, inW, inH, outW, outH, flag, outStride);
    SCOPED_TRACE(::testing::Message() << "case " << k << ": method " << method << " bpp "
                                      << bpp << " " << inW << "x" << inH << " -> " << outW
                                      << "x" << outH << " flag " << flag << " flip " << flip);
    ResampleTables reference, fast;
    if (!reference.Prepare(method, bpp, plan, SimdLevel::kC)) {
      EXPECT_FALSE(ResamplePlanRuns(plan));
      continue;
    }
    ASSERT_TRUE(fast.Prepare(method, bpp, plan, level));
    GuardedBlock in(InBytes(plan), 0);
    FillWithExtremes(in, rng);
    GuardedBlock expected(OutBytes(plan), 0x11), actual(OutBytes(plan), 0xEE);
    reference.Run(in.data(), expected.data(), flip);
    fast.Run(in.data(), actual.data(), flip);
    // The unwritten bytes differ by the fill; compare only the rectangle.
    std::vector<uint8_t> e = expected.Copy(), a = actual.Copy();
    for (int32_t y = 0; y < plan.outHeight; ++y) {
      for (int32_t x = 0; x < plan.outStride; ++x) {
        const size_t at = size_t(y) * plan.outStride + x;
        const int32_t row = flip ? plan.outHeight - 1 - y : y;
        const bool inside = row >= plan.dstY && row < plan.dstY + plan.dstH &&
                            x >= plan.dstX * bpp && x < (plan.dstX + plan.dstW) * bpp;
        if (!inside) {
          ASSERT_EQ(e[at], 0x11) << "reference wrote outside the rectangle at " << at;
          ASSERT_EQ(a[at], 0xEE) << "fast rows wrote outside the rectangle at " << at;
          e[at] = a[at] = 0;
        }
      }
    }
    ASSERT_TRUE(SameFrame(e, a, plan.outStride, bpp));
  }
}

// Area at exactly 2:1 takes rows of its own where a level has them; every
// level gives the reference's bytes, up to the last pixel of odd widths.
TEST_P(ResampleLevels, ExactHalvesMatchTheReference) {
  const SimdLevel level = GetParam();
  const int32_t sizes[][2] = {{1, 1}, {5, 3}, {8, 2}, {9, 4}, {16, 8}, {17, 5}, {37, 9}, {64, 7}};
  std::mt19937 rng(22);
  for (int32_t bpp : {3, 4}) {
    for (const auto& s : sizes) {
      for (bool flip : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "bpp " << bpp << " " << 2 * s[0] << "x" << 2 * s[1]
                                          << " flip " << flip);
        const ResizePlan plan = PlanOf(bpp, 2 * s[0], 2 * s[1], s[0], s[1], kResizeStretch);
        ResampleTables reference, fast;
        ASSERT_TRUE(reference.Prepare(kMethodArea, bpp, plan, SimdLevel::kC));
        ASSERT_TRUE(fast.Prepare(kMethodArea, bpp, plan, level));
        EXPECT_FALSE(reference.boxes());
        if (level >= SimdLevel::kAVX2) {
          EXPECT_TRUE(fast.boxes());
        }
        GuardedBlock in(InBytes(plan), 0);
        for (size_t b = 0; b < in.size(); ++b) in.data()[b] = uint8_t(rng() >> 7);
        GuardedBlock expected(OutBytes(plan), 0x11), actual(OutBytes(plan), 0xEE);
        reference.Run(in.data(), expected.data(), flip);
        fast.Run(in.data(), actual.data(), flip);
        ASSERT_TRUE(SameFrame(expected.Copy(), actual.Copy(), plan.outStride, bpp));
      }
    }
  }
}

// Shrinks of 2 to 10: horizontal strides of 14 to 60 taps (past the rows'
// unrolled strides, and windows of 8 taps ending anywhere) on rows of 16
// pixels and more, and vertical passes of more than 32 taps, against the
// reference, up to the last pixel of widths off 16.
TEST_P(ResampleLevels, ManyTapsMatchTheReference) {
  const SimdLevel level = GetParam();
  const int32_t sizes[][4] = {{36, 10, 18, 5},  {35, 12, 16, 6},   {40, 24, 16, 8},
                              {51, 30, 17, 5},  {130, 64, 33, 7},  {200, 20, 47, 2},
                              {330, 9, 33, 1}};
  std::mt19937 rng(41);
  for (ScaleMethod method : kMethods) {
    for (int32_t bpp : {3, 4}) {
      for (const auto& s : sizes) {
        SCOPED_TRACE(::testing::Message() << "method " << method << " bpp " << bpp << " " << s[0]
                                          << "x" << s[1] << " -> " << s[2] << "x" << s[3]);
        const ResizePlan plan = PlanOf(bpp, s[0], s[1], s[2], s[3], kResizeStretch);
        ResampleTables reference, fast;
        ASSERT_TRUE(reference.Prepare(method, bpp, plan, SimdLevel::kC));
        ASSERT_TRUE(fast.Prepare(method, bpp, plan, level));
        GuardedBlock in(InBytes(plan), 0);
        FillWithExtremes(in, rng);
        GuardedBlock expected(OutBytes(plan), 0x11), actual(OutBytes(plan), 0xEE);
        reference.Run(in.data(), expected.data(), false);
        fast.Run(in.data(), actual.data(), false);
        ASSERT_TRUE(SameFrame(expected.Copy(), actual.Copy(), plan.outStride, bpp));
      }
    }
  }
}

// Triangle rows at dyadic ratios have weights in steps of 2^7; the fast
// levels that have byte-weight rows for them must give the reference's
// bytes, edge rows (renormalised, not narrow) beside them included.
TEST_P(ResampleLevels, DyadicTriangleRowsMatchTheReference) {
  const SimdLevel level = GetParam();
  const int32_t sizes[][4] = {{64, 40, 32, 20}, {74, 40, 37, 20}, {96, 64, 24, 16},
                              {13, 9, 26, 18},  {40, 7, 160, 28}, {200, 30, 100, 15}};
  std::mt19937 rng(77);
  for (int32_t bpp : {3, 4}) {
    for (const auto& s : sizes) {
      SCOPED_TRACE(::testing::Message() << "bpp " << bpp << " " << s[0] << "x" << s[1] << " -> "
                                        << s[2] << "x" << s[3]);
      const ResizePlan plan = PlanOf(bpp, s[0], s[1], s[2], s[3], kResizeStretch);
      ResampleTables reference, fast;
      ASSERT_TRUE(reference.Prepare(kMethodLinear, bpp, plan, SimdLevel::kC));
      ASSERT_TRUE(fast.Prepare(kMethodLinear, bpp, plan, level));
      EXPECT_EQ(reference.narrowRows(), 0);
      if (level >= SimdLevel::kAVX2) {
        EXPECT_GT(fast.narrowRows(), 0);
        EXPECT_LT(fast.narrowRows(), s[3]);  // the edge rows are not narrow
      }
      GuardedBlock in(InBytes(plan), 0);
      for (size_t b = 0; b < in.size(); ++b) {
        const uint32_t r = rng();
        in.data()[b] = r % 3 == 0 ? 255 : r % 3 == 1 ? 0 : uint8_t(r >> 9);
      }
      GuardedBlock expected(OutBytes(plan), 0x11), actual(OutBytes(plan), 0xEE);
      reference.Run(in.data(), expected.data(), false);
      fast.Run(in.data(), actual.data(), false);
      ASSERT_TRUE(SameFrame(expected.Copy(), actual.Copy(), plan.outStride, bpp));
    }
  }
}

// Which weights the byte-weight rows may take: multiples of 2^7 that fit a
// signed byte, and a sum that keeps every 16-bit partial sum exact.
TEST(ResampleNarrowRows, TheirWeightsAreExactlyThoseTheyCanSum) {
  const struct {
    std::vector<int16_t> weights;
    bool narrow;
  } kCases[] = {
      {{2048, 6144, 6144, 2048}, true},      // triangle 2:1
      {{4096, 12288}, true},                 // triangle 1:2
      {{16384}, false},                      // 2^14 / 2^7 = 128 passes a signed byte
      {{-16384, 16384, 16384}, false},
      {{127 * 128, 1 * 128}, true},
      {{-128 * 128, 0, 128 * 128 - 128}, false},  // sum 255 * 255 > 32766
      {{-64 * 128, 64 * 128}, true},        // sum 128 * 255 = 32640
      {{-64 * 128, 64 * 128, 128}, false},  // 129 * 255 = 32895
      {{2048, 6145, 6143, 2048}, false},     // not multiples of 2^7
      {{64, 16320}, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(NarrowDownRow(c.weights.data(), int32_t(c.weights.size())), c.narrow)
        << ::testing::PrintToString(c.weights);
  }
}

// The byte-weight row straight against the reference row, on weights at
// the edges of what it accepts (negative ones, the largest sums, odd tap
// counts) and rows of 0 and 255, over widths that leave every tail.
TEST(ResampleNarrowRows, TheAvx2RowGivesTheReferencesIntermediate) {
  if (!SimdLevelRuns(SimdLevel::kAVX2)) GTEST_SKIP() << "no AVX2";
  const Picked<ResampleDownFunction> picked = Pick(SimdLevel::kAVX2, &ResampleKernels::downNarrow);
  ASSERT_EQ(picked.level, SimdLevel::kAVX2);
  const ResampleDownFunction narrow = picked.row;
  ASSERT_NE(narrow, nullptr);
  const std::vector<int16_t> kWeights[] = {
      {2048, 6144, 6144, 2048},
      {4096, 12288},
      {127 * 128},
      {-64 * 128, 64 * 128},
      {64 * 128, -64 * 128},
      {127 * 128, -1 * 128},
      {-16 * 128, 96 * 128, -16 * 128},
      {60 * 128, -10 * 128, 20 * 128, -8 * 128, 6 * 128},
  };
  std::mt19937 rng(5);
  for (const auto& w : kWeights) {
    ASSERT_TRUE(NarrowDownRow(w.data(), int32_t(w.size()))) << ::testing::PrintToString(w);
    for (int32_t bytes : {1, 31, 32, 33, 64, 95, 200}) {
      SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(w) << " bytes " << bytes);
      std::deque<GuardedBlock> rows;  // stays where it is built
      std::vector<const uint8_t*> pointers;
      for (size_t k = 0; k < w.size(); ++k) rows.emplace_back(size_t(bytes), 0);
      for (size_t k = 0; k < w.size(); ++k) {
        // Alternate rows of extremes against the weights' signs, then noise.
        for (int32_t b = 0; b < bytes; ++b) {
          const uint32_t r = rng();
          rows[k].data()[b] = b % 3 == 2 ? uint8_t(r) : ((w[k] > 0) == (b % 3 == 0)) ? 255 : 0;
        }
        pointers.push_back(rows[k].data());
      }
      const size_t values = size_t((bytes + 31) / 32 * 32);
      std::vector<int16_t> expected(values, 0x1111), actual(values, 0x2222);
      DownPass pass{pointers.data(), w.data(), int32_t(w.size()), bytes, expected.data()};
      ResampleDownColumns_C(pass, 0);
      pass.mid = actual.data();
      narrow(pass);
      ASSERT_EQ(std::vector<int16_t>(expected.begin(), expected.begin() + bytes),
                std::vector<int16_t>(actual.begin(), actual.begin() + bytes));
    }
  }
}

// Rows that repeat the previous row's taps are copied by the fast levels;
// under a pitch shorter than a row (a hostile output type) the rows
// overlap, and the bytes must still be the reference's, which computes
// every row in order.
TEST_P(ResampleLevels, OverlappingRowsOfAShortPitchGiveTheReferencesBytes) {
  for (int32_t bpp : {3, 4}) {
    for (ScaleMethod method : kMethods) {
      SCOPED_TRACE(::testing::Message() << "bpp " << bpp << " method " << method);
      const ResizePlan plan = PlanOf(bpp, 7, 5, 20, 15, kResizeStretch, bpp * 20 - 8);
      ResampleTables reference, fast;
      ASSERT_TRUE(reference.Prepare(method, bpp, plan, SimdLevel::kC));
      ASSERT_TRUE(fast.Prepare(method, bpp, plan, GetParam()));
      GuardedBlock in(InBytes(plan), 0);
      for (size_t b = 0; b < in.size(); ++b) in.data()[b] = uint8_t(b * 29 + 3);
      // The last row runs past the frame's bytes: give it room.
      const size_t bytes = OutBytes(plan) + size_t(bpp) * 20;
      GuardedBlock expected(bytes, 0x11), actual(bytes, 0x11);
      reference.Run(in.data(), expected.data(), false);
      fast.Run(in.data(), actual.data(), false);
      ASSERT_TRUE(SameFrame(expected.Copy(), actual.Copy(), plan.outStride, bpp));
    }
  }
}

// The picker says which level served: SSSE3 adds no rows of its own, so
// it runs the SSE2 ones; the rows of a fast level are not the reference's,
// and AVX512's not AVX2's (so that its sweeps do not compare AVX2 again).
TEST_P(ResampleLevels, FastLevelsChooseRowsOfTheirOwn) {
  const SimdLevel level = GetParam();
  if (!SimdLevelRuns(level)) GTEST_SKIP() << SimdLevelName(level) << " does not run here";
  const SimdLevel served = level == SimdLevel::kSSSE3 ? SimdLevel::kSSE2 : level;
  for (int32_t bpp : {3, 4}) {
    const ResizePlan plan = PlanOf(bpp, 64, 48, 40, 30, kResizeStretch);
    ResampleTables reference, avx2, fast;
    ASSERT_TRUE(reference.Prepare(kMethodLanczos3, bpp, plan, SimdLevel::kC));
    ASSERT_TRUE(fast.Prepare(kMethodLanczos3, bpp, plan, level));
    EXPECT_EQ(reference.chosen().down.level, SimdLevel::kC);
    EXPECT_EQ(fast.chosen().down.level, served) << bpp << " bytes";
    EXPECT_EQ(fast.chosen().across.level, served) << bpp << " bytes";
    EXPECT_EQ(fast.chosen().pairedWeights, served == SimdLevel::kAVX2) << bpp << " bytes";
    if (level == SimdLevel::kC) continue;
    EXPECT_NE(fast.chosen().down.row, reference.chosen().down.row) << bpp << " bytes";
    EXPECT_NE(fast.chosen().across.row, reference.chosen().across.row) << bpp << " bytes";
    if (level != SimdLevel::kAVX512) continue;
    ASSERT_TRUE(avx2.Prepare(kMethodLanczos3, bpp, plan, SimdLevel::kAVX2));
    EXPECT_NE(fast.chosen().down.row, avx2.chosen().down.row) << bpp << " bytes";
    EXPECT_NE(fast.chosen().across.row, avx2.chosen().across.row) << bpp << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, ResampleLevels,
                         ::testing::ValuesIn(kSimdLevels),
                         [](const auto& info) { return std::string(SimdLevelName(info.param)); });

// Whole-frame properties through the best rows of this processor.
std::vector<uint8_t> Resampled(ScaleMethod method, int32_t bpp, const std::vector<uint8_t>& in,
                               const ResizePlan& plan, uint8_t fill = 0) {
  std::vector<uint8_t> out(OutBytes(plan), fill);
  ResampleTables tables;
  EXPECT_TRUE(tables.Prepare(method, bpp, plan, DetectSimdLevel()));
  tables.Run(in.data(), out.data(), false);
  return out;
}

TEST(ResampleFrames, AUniformPictureStaysUniform) {
  // 20x23 into 8x1392 under fill cuts the source to 0 columns.
  const int32_t sizes[][4] = {{64, 48, 20, 13}, {7, 5, 29, 31}, {100, 3, 7, 40}, {1, 1, 9, 4},
                              {20, 23, 8, 1392}};
  for (ScaleMethod method : kMethods) {
    for (int32_t bpp : {3, 4}) {
      for (const auto& s : sizes) {
        for (int32_t flag : {kResizeStretch, kResizePreserveAspectRatio,
                             kResizePreserveAspectRatioNoLetterbox}) {
          SCOPED_TRACE(::testing::Message() << "method " << method << " bpp " << bpp << " "
                                            << s[0] << "x" << s[1] << " -> " << s[2] << "x"
                                            << s[3] << " flag " << flag);
          const ResizePlan plan = PlanOf(bpp, s[0], s[1], s[2], s[3], flag);
          if (!ResamplePlanRuns(plan)) continue;  // a letterbox too thin for one row
          const uint8_t pixel[4] = {0, 255, 37, 200};
          std::vector<uint8_t> in(InBytes(plan), 0);
          for (int32_t y = 0; y < s[1]; ++y)
            for (int32_t x = 0; x < s[0]; ++x)
              std::memcpy(&in[size_t(y) * plan.inStride + size_t(x) * bpp], pixel, size_t(bpp));
          const std::vector<uint8_t> out = Resampled(method, bpp, in, plan);
          for (int32_t y = plan.dstY; y < plan.dstY + plan.dstH; ++y)
            for (int32_t x = plan.dstX; x < plan.dstX + plan.dstW; ++x)
              for (int32_t c = 0; c < bpp; ++c)
                ASSERT_EQ(out[size_t(y) * plan.outStride + size_t(x) * bpp + c], pixel[c])
                    << "row " << y << " pixel " << x << " byte " << c;
        }
      }
    }
  }
}

// A one-pixel line keeps its energy: on a grey ground (so that Lanczos's
// lobes are not clamped), the bytes of each output row (or column) above
// the ground sum to the line's scaled by the size ratio, within the rounding
// of each byte (and Lanczos's ripple of about 1%).
TEST(ResampleFrames, AOnePixelLineKeepsItsEnergy) {
  const int32_t sizes[][2] = {{60, 20}, {60, 7}, {21, 84}, {40, 60}};
  for (ScaleMethod method : kMethods) {
    for (const auto& s : sizes) {
      // The box of radius 1/2 samples when enlarging: a pixel's energy is
      // kept only where the ratio is whole.
      if (method == kMethodArea && s[1] > s[0] && s[1] % s[0] != 0) continue;
      for (bool vertical : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "method " << method << " " << s[0] << " -> "
                                          << s[1] << (vertical ? " vertical" : " horizontal"));
        const int32_t bpp = 4, other = 6;
        const int32_t inW = vertical ? s[0] : other, inH = vertical ? other : s[0];
        const int32_t outW = vertical ? s[1] : other, outH = vertical ? other : s[1];
        const ResizePlan plan = PlanOf(bpp, inW, inH, outW, outH, kResizeStretch);
        std::vector<uint8_t> in(InBytes(plan), 100);
        const int32_t line = s[0] / 2;
        for (int32_t k = 0; k < other; ++k) {
          const int32_t x = vertical ? line : k, y = vertical ? k : line;
          std::memset(&in[size_t(y) * plan.inStride + size_t(x) * bpp], 200, size_t(bpp));
        }
        const std::vector<uint8_t> out = Resampled(method, bpp, in, plan);
        const double expected = 100.0 * s[1] / s[0];
        for (int32_t k = 0; k < other; ++k) {
          double sum = 0;
          int32_t touched = 0;
          for (int32_t t = 0; t < s[1]; ++t) {
            const int32_t x = vertical ? t : k, y = vertical ? k : t;
            const uint8_t v = out[size_t(y) * plan.outStride + size_t(x) * bpp];
            sum += v - 100;
            touched += v != 100;
          }
          const double slack = touched + (method == kMethodLanczos3 ? 0.01 * expected : 0.0);
          EXPECT_NEAR(sum, expected, slack) << "line " << k;
        }
      }
    }
  }
}

TEST(ResampleFrames, TapsOutsideTheSourceRectangleButInsideTheFrameTakePart) {
  // Fill 12x4 into 2x2 takes source columns 4..7; columns 3 and 8 are
  // bright, so Lanczos and linear (whose support reaches them) see them and
  // area (whose support does not) does not.
  const int32_t bpp = 4;
  const ResizePlan plan = PlanOf(bpp, 12, 4, 2, 2, kResizePreserveAspectRatioNoLetterbox);
  ASSERT_EQ(plan.srcX, 4);
  ASSERT_EQ(plan.srcW, 4);
  std::vector<uint8_t> in(InBytes(plan), 100);
  for (int32_t y = 0; y < 4; ++y) {
    std::memset(&in[size_t(y) * plan.inStride + 3 * bpp], 255, bpp);
    std::memset(&in[size_t(y) * plan.inStride + 8 * bpp], 255, bpp);
  }
  EXPECT_EQ(Resampled(kMethodArea, bpp, in, plan), std::vector<uint8_t>(16, 100));
  EXPECT_GT(Resampled(kMethodLinear, bpp, in, plan)[0], 100);
  EXPECT_NE(Resampled(kMethodLanczos3, bpp, in, plan)[0], 100);
}

TEST(ResampleFrames, TablesStayWithinTheirStatedBound) {
  const int32_t sizes[][4] = {{1920, 1080, 1280, 720}, {1280, 720, 1920, 1080},
                              {3840, 2160, 1920, 1080}, {3840, 2160, 7, 3},
                              {2, 2, 4000, 3000},       {733, 1, 100, 1}};
  for (ScaleMethod method : kMethods) {
    for (int32_t bpp : {3, 4}) {
      for (const auto& s : sizes) {
        const ResizePlan plan = PlanOf(bpp, s[0], s[1], s[2], s[3], kResizeStretch);
        ResampleTables tables;
        ASSERT_TRUE(tables.Prepare(method, bpp, plan, DetectSimdLevel()));
        EXPECT_LE(tables.Bytes(), tables.BytesBound()) << method << " " << s[0] << "x" << s[1];
        // The bound in the filter's own terms: 2 * R * max(s, 1) + 4 taps.
        const ResampleKernel kernel = KernelOfMethod(method);
        const double sx = std::max(double(s[0]) / s[2], 1.0), sy = std::max(double(s[1]) / s[3], 1.0);
        const double r = ResampleRadius(kernel);
        const double bound = s[2] * (8 + 4 * (2 * r * sx + 4)) + s[3] * (9 + 2 * (2 * r * sy + 4)) +
                             (2 * r * sy + 4) * sizeof(void*) +
                             2.0 * (s[0] + 2 * r * sx + 12) * bpp + 192;
        EXPECT_LE(double(tables.Bytes()), bound) << method << " " << s[0] << "x" << s[1];
      }
    }
  }
}

// Through the transform: flags, flip, padded output rows, crop and equal
// sizes on their own paths, and the tables built once per preparation.

// A back-end that counts what it is asked to make: a resampling method asks
// for nothing.
class CountingBackend final : public ImagingBackend {
 public:
  void ReleaseBitmaps() override {}
  void CreateGdipBitmaps() override { ++made; }
  void CreateGdiBitmaps() override { ++made; }
  void GdiStretch(const uint8_t*, uint8_t*, int32_t, int32_t, bool) override {}
  void GdipDraw(const uint8_t*, uint8_t*, int32_t, int32_t) override {}
  int made = 0;
};

struct Stream {
  int32_t bpp, inW, inH, outW, outH, flag, outBiWidth;
  bool flip;
};

std::vector<uint8_t> TransformOnce(const Stream& s, ScaleMethod method,
                                   const std::vector<uint8_t>& input, TransformState* kept = nullptr) {
  TransformState state;
  state.settings = {s.outW, s.outH, s.flag, method};
  state.stream.inWidth = s.inW;
  state.stream.inHeight = s.inH;
  state.stream.inBitCount = uint16_t(8 * s.bpp);
  state.stream.inBiWidth = s.inW;
  state.stream.bytesPerPixel = s.bpp;
  state.stream.outStride = s.bpp * s.outBiWidth;
  state.stream.flip = s.flip;
  CountingBackend backend;
  std::vector<uint8_t> in = input, out(size_t(s.bpp) * s.outBiWidth * s.outH, 0xA5);
  testing::BufferFrame inSample(in.data(), int32_t(in.size()));
  testing::BufferFrame outSample(out.data(), int32_t(out.size()));
  Transform(state, backend, inSample, outSample);
  EXPECT_EQ(backend.made, 0) << "a resampling method makes no platform resource";
  if (kept) *kept = state;
  return out;
}

std::vector<uint8_t> Pattern(size_t bytes) {
  std::vector<uint8_t> f(bytes);
  for (size_t k = 0; k < bytes; ++k) f[k] = uint8_t(1 + (k * 37) % 251);
  return f;
}

TEST(ResampleTransform, FlagsFlipAndPaddedRowsPlaceTheReferenceFrame) {
  const Stream streams[] = {{3, 40, 30, 25, 20, kResizeStretch, 25, false},
                            {4, 40, 30, 25, 20, kResizePreserveAspectRatio, 27, true},
                            {3, 41, 30, 30, 30, kResizePreserveAspectRatioNoLetterbox, 31, false},
                            {4, 17, 9, 50, 20, kResizePreserveAspectRatio, 50, true},
                            {3, 17, 9, 50, 20, 7, 50, false}};
  for (ScaleMethod method : kMethods) {
    for (const Stream& s : streams) {
      SCOPED_TRACE(::testing::Message() << "method " << method << " flag " << s.flag << " flip "
                                        << s.flip << " biWidth " << s.outBiWidth);
      const std::vector<uint8_t> input = Pattern(size_t(StrideOf(s.bpp, s.inW)) * s.inH);
      TransformState state;
      const std::vector<uint8_t> out = TransformOnce(s, method, input, &state);
      EXPECT_TRUE(state.resample.Serves(method, s.bpp, state.plan));
      EXPECT_LE(state.resample.Bytes(), state.resample.BytesBound());
      // The reference frame, cleared first, rows mirrored when flipped.
      const ResizePlan& p = state.plan;
      std::vector<uint8_t> expected(out.size(), 0);
      ScaleResample(method, s.bpp, input.data(), expected.data(), p, s.flip);
      EXPECT_TRUE(SameFrame(expected, out, p.outStride, s.bpp));
      // Bars and row padding stay cleared; the picture is not.
      size_t written = 0;
      for (size_t k = 0; k < out.size(); ++k) written += out[k] != 0;
      EXPECT_GT(written, size_t(p.dstW) * p.dstH * s.bpp / 2);
      if (p.dstY > 0) {
        EXPECT_EQ(out[0], 0);
      }
    }
  }
}

TEST(ResampleTransform, FlipMirrorsTheRows) {
  for (ScaleMethod method : kMethods) {
    const Stream up{4, 13, 11, 20, 7, kResizeStretch, 20, false};
    Stream down = up;
    down.flip = true;
    const std::vector<uint8_t> input = Pattern(size_t(StrideOf(4, 13)) * 11);
    const std::vector<uint8_t> a = TransformOnce(up, method, input);
    const std::vector<uint8_t> b = TransformOnce(down, method, input);
    for (int32_t y = 0; y < 7; ++y)
      EXPECT_EQ(0, std::memcmp(&a[size_t(y) * 80], &b[size_t(6 - y) * 80], 80)) << y;
  }
}

TEST(ResampleTransform, CropAndEqualSizesKeepTheirPaths) {
  const std::vector<uint8_t> input = Pattern(size_t(StrideOf(3, 10)) * 8);
  for (ScaleMethod method : kMethods) {
    const Stream crop{3, 10, 8, 6, 6, kResizeCrop, 6, false};
    EXPECT_EQ(TransformOnce(crop, method, input), TransformOnce(crop, kMethodNearest, input));
    const Stream same{3, 10, 8, 10, 8, kResizeStretch, 10, true};
    EXPECT_EQ(TransformOnce(same, method, input), TransformOnce(same, kMethodNearest, input));
    TransformState state;
    TransformOnce(same, method, input, &state);
    EXPECT_EQ(state.resample.Bytes(), 0u) << "no tables for a row copy";
  }
}

TEST(ResampleTransform, ShortBuffersAreNotTouched) {
  const Stream s{4, 20, 10, 8, 6, kResizeStretch, 8, false};
  for (ScaleMethod method : kMethods) {
    std::vector<uint8_t> input = Pattern(size_t(StrideOf(4, 20)) * 10 - 1);
    const std::vector<uint8_t> out = TransformOnce(s, method, input);
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0)) << "a short input leaves the frame cleared";
  }
}

}  // namespace
}  // namespace corvantis
