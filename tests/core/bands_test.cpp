// The run layer of the engine: a frame cut into bands of destination rows,
// each band with a scratch of its own and run in any order, gives the bytes
// of the whole frame, at every level; a band outside the frame or with a
// scratch not sized for the preparation writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/fast/cpu_features.h"
#include "core/fast/resample_tables.h"
#include "core/fast/scale_tables.h"
#include "core/resize_plan.h"
#include "core/scale_method.h"
#include "tests/memory/guarded_block.h"
#include "same_frame.h"

namespace corvantis {
namespace {

using testing::GuardedBlock;
using testing::SameFrame;

// Methods 10 and 11 run the scale tables, 12 to 14 the resampling tables.
const ScaleMethod kMethods[] = {kMethodNearest, kMethodBilinear, kMethodLinear, kMethodArea,
                                kMethodLanczos3};

struct BandCase {
  const char* what;
  int32_t inWidth, inHeight, outWidth, outHeight, flag;
};

// Enlargements repeat source rows (a band may start on a row that repeats
// the one above it); exact 2:1 takes the pair, every-second-pixel and box
// rows; a letterbox starts the rows below the frame's first.
constexpr BandCase kCases[] = {
    {"enlarge 3x", 21, 13, 63, 39, kResizeStretch},
    {"reduce 2:1", 96, 40, 48, 20, kResizeStretch},
    {"reduce 1.6", 64, 48, 40, 30, kResizeStretch},
    {"letterbox", 80, 30, 50, 40, kResizePreserveAspectRatio},
    {"fill, odd sizes", 101, 77, 37, 41, kResizePreserveAspectRatioNoLetterbox},
};

// The frames of one prepared plan, run whole or by bands.
class Prepared {
 public:
  Prepared(ScaleMethod method, int32_t bpp, const ResizePlan& plan, SimdLevel level)
      : method_(method) {
    ok_ = IsResampleMethod(method)
              ? resample_.Prepare(method, bpp, plan, level)
              : tables_.Prepare(method == kMethodNearest ? TableScaler::kNearest
                                                         : TableScaler::kBilinear,
                                bpp, plan, level);
  }
  bool ok() const { return ok_; }
  void Run(const uint8_t* in, uint8_t* out, bool flip) {
    if (IsResampleMethod(method_)) {
      resample_.Run(in, out, flip);
    } else {
      tables_.Run(in, out, flip);
    }
  }
  // Rows [y0, y1) with a scratch of their own, sized unless told not to.
  void RunBand(const uint8_t* in, uint8_t* out, bool flip, int32_t y0, int32_t y1,
               bool sized = true) {
    if (IsResampleMethod(method_)) {
      ResampleScratch scratch;
      if (sized) {
        ASSERT_TRUE(resample_.PrepareScratch(scratch));
      }
      resample_.RunRows(in, out, flip, y0, y1, scratch);
    } else {
      RowScratch scratch;
      if (sized) {
        ASSERT_TRUE(tables_.PrepareScratch(scratch));
      }
      tables_.RunRows(in, out, flip, y0, y1, scratch);
    }
  }
  bool UsesScratch() const {
    return IsResampleMethod(method_) || (method_ == kMethodBilinear && !tables_.chosen().pairs.row);
  }

 private:
  ScaleMethod method_;
  bool ok_ = false;
  ScaleTables tables_;
  ResampleTables resample_;
};

struct Frames {
  ResizePlan plan;
  GuardedBlock in;
  size_t outBytes;
  Frames(const BandCase& c, int32_t bpp)
      : plan(ComputeResizePlan(c.inWidth, c.inHeight, static_cast<uint16_t>(8 * bpp), c.inWidth,
                               c.outWidth, c.outHeight, bpp * c.outWidth, c.flag)),
        in(static_cast<size_t>(plan.inStride) * plan.inHeight, 0),
        outBytes(static_cast<size_t>(plan.outStride) * plan.outHeight) {
    std::mt19937 rng(static_cast<uint32_t>(c.inWidth * 131 + c.inHeight + bpp));
    for (size_t k = 0; k < in.size(); ++k) in.data()[k] = static_cast<uint8_t>(rng() >> 24);
  }
};

// Cuts of the destination rows: one band, halves, thirds, bands of odd
// edges and lengths (one row, then two, ...), one row a band.
std::vector<std::vector<int32_t>> CutsOf(int32_t rows) {
  std::vector<std::vector<int32_t>> cuts = {{0, rows}, {0, rows / 2, rows},
                                            {0, rows / 3, 2 * rows / 3 + 1, rows}};
  std::vector<int32_t> odd = {0};
  for (int32_t length = 1; odd.back() + length < rows; length += 2) {
    odd.push_back(odd.back() + length);
  }
  odd.push_back(rows);
  cuts.push_back(odd);
  std::vector<int32_t> each;
  for (int32_t y = 0; y <= rows; ++y) each.push_back(y);
  cuts.push_back(each);
  return cuts;
}

TEST(Bands, GiveTheBytesOfTheWholeFrameInAnyOrder) {
  for (const BandCase& c : kCases) {
    for (int32_t bpp : {3, 4}) {
      Frames f(c, bpp);
      for (ScaleMethod method : kMethods) {
        for (SimdLevel level : kSimdLevels) {
          if (!SimdLevelRuns(level)) continue;
          Prepared prepared(method, bpp, f.plan, level);
          ASSERT_TRUE(prepared.ok()) << c.what;
          for (bool flip : {false, true}) {
            const std::string where = std::string(c.what) + ", method " + std::to_string(method) +
                                      ", " + std::to_string(bpp) + " bytes, " +
                                      SimdLevelName(level) + (flip ? ", flipped" : "");
            GuardedBlock whole(f.outBytes, 0x5A);
            prepared.Run(f.in.data(), whole.data(), flip);
            for (const std::vector<int32_t>& cut : CutsOf(f.plan.dstH)) {
              GuardedBlock banded(f.outBytes, 0x5A);
              // Last band first: nothing may depend on the band before.
              for (size_t b = cut.size() - 1; b > 0; --b) {
                prepared.RunBand(f.in.data(), banded.data(), flip, cut[b - 1], cut[b]);
              }
              ASSERT_TRUE(SameFrame(whole.Copy(), banded.Copy(), f.plan.outStride, bpp))
                  << where << ", " << cut.size() - 1 << " bands";
            }
          }
        }
      }
    }
  }
}

// A band run alone into a frame of sentinels: the output rows of its
// destination rows [y0, y1) hold the whole frame's bytes, every other byte
// is still the sentinel. `run` writes the band.
template <typename RunBand>
::testing::AssertionResult BandWritesItsRowsOnly(const Frames& f, int32_t bpp, bool flip,
                                                 const std::vector<uint8_t>& whole, int32_t y0,
                                                 int32_t y1, RunBand run) {
  GuardedBlock alone(f.outBytes, 0x5A);
  run(alone.data(), y0, y1);
  std::vector<uint8_t> expected(f.outBytes, 0x5A);
  const size_t stride = static_cast<size_t>(f.plan.outStride);
  for (int32_t i = y0; i < y1; ++i) {
    const int32_t r = flip ? f.plan.outHeight - 1 - (f.plan.dstY + i) : f.plan.dstY + i;
    std::copy(whole.begin() + static_cast<ptrdiff_t>(r * stride),
              whole.begin() + static_cast<ptrdiff_t>((r + 1) * stride),
              expected.begin() + static_cast<ptrdiff_t>(r * stride));
  }
  ::testing::AssertionResult same = SameFrame(expected, alone.Copy(), f.plan.outStride, bpp);
  if (!same) same << " (band of rows " << y0 << " .. " << y1 << ")";
  return same;
}

// A part of a frame equals the whole there and is nothing elsewhere: no
// band writes a row of another band, so bands at once never race.
TEST(Bands, EachWritesItsOwnRowsAndNoOther) {
  for (const BandCase& c : kCases) {
    for (int32_t bpp : {3, 4}) {
      Frames f(c, bpp);
      for (ScaleMethod method : kMethods) {
        Prepared prepared(method, bpp, f.plan, DetectSimdLevel());
        ASSERT_TRUE(prepared.ok());
        for (bool flip : {false, true}) {
          GuardedBlock whole(f.outBytes, 0x5A);
          prepared.Run(f.in.data(), whole.data(), flip);
          const std::vector<uint8_t> wholeBytes = whole.Copy();
          const std::vector<int32_t> cut = CutsOf(f.plan.dstH)[4];
          for (size_t b = 1; b < cut.size(); ++b) {
            EXPECT_TRUE(BandWritesItsRowsOnly(
                f, bpp, flip, wholeBytes, cut[b - 1], cut[b],
                [&](uint8_t* out, int32_t y0, int32_t y1) {
                  prepared.RunBand(f.in.data(), out, flip, y0, y1);
                }))
                << c.what << ", method " << method << ", " << bpp << " bytes"
                << (flip ? ", flipped" : "");
          }
        }
      }
    }
  }
}

// The check above catches a band that writes one row past its end or one
// before its start.
TEST(Bands, ABandThatWritesARowOutsideItsRangeFails) {
  const BandCase& c = kCases[2];
  Frames f(c, 4);
  for (ScaleMethod method : kMethods) {
    Prepared prepared(method, 4, f.plan, DetectSimdLevel());
    ASSERT_TRUE(prepared.ok());
    GuardedBlock whole(f.outBytes, 0x5A);
    prepared.Run(f.in.data(), whole.data(), false);
    const std::vector<uint8_t> wholeBytes = whole.Copy();
    const int32_t y0 = f.plan.dstH / 3, y1 = 2 * f.plan.dstH / 3;
    EXPECT_TRUE(BandWritesItsRowsOnly(f, 4, false, wholeBytes, y0, y1,
                                      [&](uint8_t* out, int32_t a, int32_t b) {
                                        prepared.RunBand(f.in.data(), out, false, a, b);
                                      }));
    EXPECT_FALSE(BandWritesItsRowsOnly(f, 4, false, wholeBytes, y0, y1,
                                       [&](uint8_t* out, int32_t a, int32_t b) {
                                         prepared.RunBand(f.in.data(), out, false, a, b + 1);
                                       }))
        << "method " << method << ": a row past the end";
    EXPECT_FALSE(BandWritesItsRowsOnly(f, 4, false, wholeBytes, y0, y1,
                                       [&](uint8_t* out, int32_t a, int32_t b) {
                                         prepared.RunBand(f.in.data(), out, false, a - 1, b);
                                       }))
        << "method " << method << ": a row before the start";
  }
}

// Rows outside 0 .. dstH are clamped away; an empty or reversed band and a
// scratch that was never sized write nothing.
TEST(Bands, OutsideTheFrameOrWithoutScratchWriteNothing) {
  const BandCase& c = kCases[2];
  for (int32_t bpp : {3, 4}) {
    Frames f(c, bpp);
    for (ScaleMethod method : kMethods) {
      Prepared prepared(method, bpp, f.plan, DetectSimdLevel());
      ASSERT_TRUE(prepared.ok());
      GuardedBlock whole(f.outBytes, 0x5A);
      prepared.Run(f.in.data(), whole.data(), false);
      GuardedBlock clamped(f.outBytes, 0x5A);
      prepared.RunBand(f.in.data(), clamped.data(), false, -1000, f.plan.dstH + 1000);
      EXPECT_TRUE(SameFrame(whole.Copy(), clamped.Copy(), f.plan.outStride, bpp))
          << "method " << method;
      const std::vector<uint8_t> untouched(f.outBytes, 0x5A);
      const int32_t empty[][2] = {{5, 5}, {9, 3}, {f.plan.dstH, f.plan.dstH + 7}, {-9, 0}};
      for (const auto& band : empty) {
        GuardedBlock out(f.outBytes, 0x5A);
        prepared.RunBand(f.in.data(), out.data(), false, band[0], band[1]);
        EXPECT_EQ(out.Copy(), untouched) << "method " << method << ", rows " << band[0] << " .. "
                                         << band[1];
      }
      if (!prepared.UsesScratch()) continue;
      GuardedBlock out(f.outBytes, 0x5A);
      prepared.RunBand(f.in.data(), out.data(), false, 0, f.plan.dstH, false);
      EXPECT_EQ(out.Copy(), untouched) << "method " << method << ", scratch not sized";
    }
  }
}

}  // namespace
}  // namespace corvantis
