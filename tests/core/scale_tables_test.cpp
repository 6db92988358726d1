// The table-driven scalers at every instruction set level against the
// reference scalers, with zero tolerance: a seeded sweep over sizes 1 to
// 300 both ways, every resize flag, flips, crops at odd columns, output
// buffers pre-filled so that an unwritten or stray byte shows, and frames
// that end where their allocation ends so that an over-read faults. Also:
// each level really runs its own rows, the tables keep to their budget and
// to their lifecycle.
#include "core/fast/scale_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/fast/cpu_features.h"
#include "core/fast/level_pick.h"
#include "core/fast/scale_kernels.h"
#include "core/resize_plan.h"
#include "core/scale_bilinear.h"
#include "core/scale_bilinear_rows.h"
#include "core/scale_nearest.h"
#include "tests/memory/guarded_block.h"
#include "same_frame.h"

namespace corvantis {
namespace {

using testing::GuardedBlock;
using testing::SameFrame;

constexpr uint8_t kReferenceFill = 0x11;
constexpr uint8_t kTablesFill = 0xEE;

const char* NameOf(TableScaler s) { return s == TableScaler::kNearest ? "nearest" : "bilinear"; }

void RunReference(TableScaler scaler, int32_t bytesPerPixel, const uint8_t* in, uint8_t* out,
                  const ResizePlan& plan, bool flip) {
  if (scaler == TableScaler::kNearest) {
    ScaleNearest(bytesPerPixel, in, out, plan, flip);
  } else {
    ScaleBilinear(bytesPerPixel, in, out, plan, flip);
  }
}

double StepOf(int32_t src, int32_t dst) {
  return dst == 0 ? std::numeric_limits<double>::infinity()
                  : static_cast<double>(src) / static_cast<double>(dst);
}

class Sweep {
 public:
  explicit Sweep(uint32_t seed) : rng_(seed) {}
  int32_t Pick(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(rng_() % static_cast<uint32_t>(hi - lo + 1));
  }
  // 1 .. 300, most often small: small sizes reach the tails and the edges
  // of every row, large ones the bodies of the SIMD rows.
  int32_t Size() {
    const int32_t band = Pick(0, 9);
    if (band < 4) return Pick(1, 24);
    if (band < 7) return Pick(25, 120);
    return Pick(121, 300);
  }
  void Fill(GuardedBlock& bytes) {
    for (size_t k = 0; k < bytes.size(); ++k) bytes.data()[k] = static_cast<uint8_t>(rng_() >> 24);
  }

 private:
  std::mt19937 rng_;  // the same sequence on every platform
};

struct SweepCase {
  ResizePlan plan;
  int32_t outWidth;
  bool flip;
  std::string description;
};

// Half the plans come from ComputeResizePlan under the four flags; the
// other half scale any source rectangle (often at an odd column) into any
// destination rectangle, with padded input rows.
SweepCase NextCase(Sweep& s, int32_t bytesPerPixel) {
  SweepCase c;
  const int32_t inWidth = s.Size(), inHeight = s.Size();
  c.outWidth = s.Size();
  const int32_t outHeight = s.Size();
  c.flip = s.Pick(0, 1) == 1;
  std::ostringstream d;
  if (s.Pick(0, 1) == 0) {
    const int32_t flag = s.Pick(0, 3);
    c.plan = ComputeResizePlan(inWidth, inHeight, static_cast<uint16_t>(8 * bytesPerPixel),
                               inWidth, c.outWidth, outHeight, bytesPerPixel * c.outWidth, flag);
    d << "flag " << flag;
  } else {
    ResizePlan& p = c.plan;
    p = ResizePlan{};
    p.srcW = s.Pick(1, inWidth);
    p.srcH = s.Pick(1, inHeight);
    p.srcX = s.Pick(0, inWidth - p.srcW);
    if (p.srcX % 2 == 0 && p.srcX + 1 <= inWidth - p.srcW) ++p.srcX;  // odd when it can be
    p.srcY = s.Pick(0, inHeight - p.srcH);
    p.dstW = s.Pick(1, c.outWidth);
    p.dstH = s.Pick(1, outHeight);
    p.dstX = s.Pick(0, c.outWidth - p.dstW);
    p.dstY = s.Pick(0, outHeight - p.dstH);
    p.xStep = StepOf(p.srcW, p.dstW);
    p.yStep = StepOf(p.srcH, p.dstH);
    p.outHeight = outHeight;
    p.inHeight = inHeight;
    p.inWidth = inWidth;
    p.outStride = bytesPerPixel * c.outWidth;
    p.inStride = ((bytesPerPixel * inWidth + 3) & ~3) + 4 * s.Pick(0, 2);
    d << "crop (" << p.srcX << ", " << p.srcY << ") " << p.srcW << "x" << p.srcH << " -> ("
      << p.dstX << ", " << p.dstY << ") " << p.dstW << "x" << p.dstH << ", in stride "
      << p.inStride;
  }
  d << ", " << inWidth << "x" << inHeight << " -> " << c.outWidth << "x" << outHeight
    << (c.flip ? ", flipped" : "");
  c.description = d.str();
  return c;
}

// The input frame as the scalers may read it: every row, the last one
// without its padding (nothing past its pixels may be read).
size_t InputBytes(const ResizePlan& p, int32_t bytesPerPixel) {
  return static_cast<size_t>(p.inStride) * static_cast<size_t>(p.inHeight - 1) +
         static_cast<size_t>(bytesPerPixel) * static_cast<size_t>(p.inWidth);
}

bool InDestination(const ResizePlan& p, bool flip, int32_t bytesPerPixel, int32_t row,
                   int32_t byte) {
  const int32_t i = flip ? p.outHeight - 1 - row - p.dstY : row - p.dstY;
  return i >= 0 && i < p.dstH && byte >= bytesPerPixel * p.dstX &&
         byte < bytesPerPixel * (p.dstX + p.dstW);
}

// The reference's frame inside the destination rectangle and the tables'
// own fill outside it.
std::vector<uint8_t> ExpectedOfTables(const std::vector<uint8_t>& reference,
                                      const ResizePlan& p, bool flip, int32_t bytesPerPixel) {
  std::vector<uint8_t> expected(reference);
  for (int32_t r = 0; r < p.outHeight; ++r) {
    for (int32_t b = 0; b < p.outStride; ++b) {
      if (!InDestination(p, flip, bytesPerPixel, r, b)) {
        expected[static_cast<size_t>(r) * p.outStride + b] = kTablesFill;
      }
    }
  }
  return expected;
}

bool RowIsC(const ChosenRows& rows) {
  const LevelKernels* c = KernelsC();
  return rows.nearest.row == c->nearest24 || rows.nearest.row == c->nearest32 ||
         rows.across.row == c->across24 || rows.across.row == c->across32;
}

// A bilinear plan with a tap whose fraction the reference computes below
// zero (a position a rounding step under a half, as row 107 of 214 at a
// step of 1/214 is): the tables weigh with unsigned fractions and leave
// such plans to the reference.
bool HasNegativeTap(TableScaler scaler, const ResizePlan& p) {
  if (scaler != TableScaler::kBilinear) return false;
  for (int32_t j = 0; j < p.dstW; ++j) {
    if (TapAt(j, p.xStep, static_cast<double>(p.srcX), p.inWidth).fraction < 0.0) return true;
  }
  for (int32_t i = 0; i < p.dstH; ++i) {
    if (TapAt(i, p.yStep, static_cast<double>(p.srcY), p.inHeight).fraction < 0.0) return true;
  }
  return false;
}

class TablesAtLevel : public ::testing::TestWithParam<SimdLevel> {};

// Every level, both scalers, both pixel sizes.
TEST_P(TablesAtLevel, MatchTheReferenceOnEveryByte) {
  const SimdLevel level = GetParam();
  if (!SimdLevelRuns(level)) GTEST_SKIP() << SimdLevelName(level) << " does not run here";
  Sweep s(20250101u + static_cast<uint32_t>(level));
  int gathered = 0, prepared = 0;
  for (int n = 0; n < 600; ++n) {
    const TableScaler scaler = n % 2 == 0 ? TableScaler::kNearest : TableScaler::kBilinear;
    const int32_t bytesPerPixel = (n / 2) % 2 == 0 ? 3 : 4;
    const SweepCase c = NextCase(s, bytesPerPixel);
    const ResizePlan& p = c.plan;
    GuardedBlock input(InputBytes(p, bytesPerPixel), 0);
    s.Fill(input);
    const size_t outBytes = static_cast<size_t>(p.outStride) * p.outHeight;
    GuardedBlock reference(outBytes, kReferenceFill), fast(outBytes, kTablesFill);
    RunReference(scaler, bytesPerPixel, input.data(), reference.data(), p, c.flip);

    ScaleTables tables;
    const bool built = tables.Prepare(scaler, bytesPerPixel, p, level);
    if (p.dstW <= 0 || p.dstH <= 0) {
      // A letterbox that truncates to nothing: the reference writes nothing.
      EXPECT_FALSE(built) << "case " << n << ": " << c.description;
      continue;
    }
    // Only destinations too small to pay for any table, and plans with a
    // negative tap, fall back.
    if (!built && (p.dstW < 8 || p.dstH < 8 || HasNegativeTap(scaler, p))) continue;
    ASSERT_TRUE(built) << NameOf(scaler) << ", case " << n << ": " << c.description;
    ++prepared;
    gathered += tables.gathers() || tables.permutes() || tables.wideWindows() > 0 ? 1 : 0;
    // Twice: nothing of one frame (the row cache) may leak into the next.
    for (int frame = 0; frame < 2; ++frame) {
      tables.Run(input.data(), fast.data(), c.flip);
      ASSERT_TRUE(SameFrame(ExpectedOfTables(reference.Copy(), p, c.flip, bytesPerPixel),
                            fast.Copy(), p.outStride, bytesPerPixel))
          << NameOf(scaler) << ", " << bytesPerPixel << " bytes, " << SimdLevelName(level)
          << ", frame " << frame << ", case " << n << ": " << c.description;
      s.Fill(input);
      std::vector<uint8_t> again(outBytes, kReferenceFill);
      RunReference(scaler, bytesPerPixel, input.data(), again.data(), p, c.flip);
      std::memcpy(reference.data(), again.data(), outBytes);
    }
  }
  EXPECT_GT(prepared, 500);
  // The rows over the gather, permute and wide window programs took a good
  // share of the plans.
  if (level >= SimdLevel::kSSSE3) {
    EXPECT_GT(gathered, prepared / 2);
  } else {
    EXPECT_EQ(gathered, 0);
  }
}

// The level the picker serves each row from, for the 64x48 -> 40x30 plan
// below: SSE2 has no three-byte rows across or nearest (C serves them),
// SSSE3 and AVX2 have all; AVX2 takes each three-byte nearest chunk of
// this plan (a 1.6 reduction) from one 32-byte window, a special row.
// AVX512 has the three-byte rows (over one wide window per 64 bytes) and
// passes the four-byte ones to AVX2.
struct ServedCase {
  SimdLevel level;
  int32_t bytesPerPixel;
  SimdLevel nearest, across, down;
  bool window;  // the nearest row is the window row
  bool wide;    // the nearest and across rows read the wide window program
};

constexpr ServedCase kServed[] = {
    {SimdLevel::kC, 3, SimdLevel::kC, SimdLevel::kC, SimdLevel::kC, false, false},
    {SimdLevel::kC, 4, SimdLevel::kC, SimdLevel::kC, SimdLevel::kC, false, false},
    {SimdLevel::kSSE2, 3, SimdLevel::kC, SimdLevel::kC, SimdLevel::kSSE2, false, false},
    {SimdLevel::kSSE2, 4, SimdLevel::kSSE2, SimdLevel::kSSE2, SimdLevel::kSSE2, false, false},
    {SimdLevel::kSSSE3, 3, SimdLevel::kSSSE3, SimdLevel::kSSSE3, SimdLevel::kSSSE3, false, false},
    {SimdLevel::kSSSE3, 4, SimdLevel::kSSSE3, SimdLevel::kSSSE3, SimdLevel::kSSSE3, false, false},
    {SimdLevel::kAVX2, 3, SimdLevel::kAVX2, SimdLevel::kAVX2, SimdLevel::kAVX2, true, false},
    {SimdLevel::kAVX2, 4, SimdLevel::kAVX2, SimdLevel::kAVX2, SimdLevel::kAVX2, false, false},
    {SimdLevel::kAVX512, 3, SimdLevel::kAVX512, SimdLevel::kAVX512, SimdLevel::kAVX512, false, true},
    {SimdLevel::kAVX512, 4, SimdLevel::kAVX2, SimdLevel::kAVX2, SimdLevel::kAVX2, false, false},
};

// A broken feature check must not make the sweep compare C with C: the
// picker says which level served each row, and the rows of a fast level
// are not the reference's.
TEST_P(TablesAtLevel, RunRowsOfTheirOwn) {
  const SimdLevel level = GetParam();
  if (!SimdLevelRuns(level)) GTEST_SKIP() << SimdLevelName(level) << " does not run here";
  const LevelKernels* c = KernelsC();
  for (const ServedCase& served : kServed) {
    if (served.level != level) continue;
    const int32_t bpp = served.bytesPerPixel;
    const ResizePlan plan = ComputeResizePlan(64, 48, static_cast<uint16_t>(8 * bpp), 64, 40, 30,
                                              40 * bpp, kResizeStretch);
    ScaleTables nearest, bilinear;
    ASSERT_TRUE(nearest.Prepare(TableScaler::kNearest, bpp, plan, level));
    ASSERT_TRUE(bilinear.Prepare(TableScaler::kBilinear, bpp, plan, level));
    const bool four = bpp == 4;
    EXPECT_EQ(nearest.chosen().nearest.level, served.nearest) << bpp << " bytes";
    EXPECT_EQ(bilinear.chosen().across.level, served.across) << bpp << " bytes";
    EXPECT_EQ(bilinear.chosen().down.level, served.down) << bpp << " bytes";
    const Picked<NearestRowFunction> window = Pick(level, &LevelKernels::window24);
    EXPECT_EQ(window.row != nullptr && nearest.chosen().nearest.row == window.row, served.window)
        << bpp << " bytes";
    // AVX2 permutes four-byte pixels as 32-bit lanes; SSSE3 (and AVX2 for
    // three-byte pixels) gathers bytes.
    const bool permutes = four && level >= SimdLevel::kAVX2;
    const bool gathers = level >= SimdLevel::kSSSE3 && !permutes && !served.wide;
    EXPECT_EQ(nearest.gathers(), gathers && !served.window) << bpp << " bytes";
    EXPECT_EQ(nearest.windows(), served.window) << bpp << " bytes";
    EXPECT_EQ(nearest.wideWindows() > 0, served.wide) << bpp << " bytes";
    EXPECT_EQ(bilinear.gathers(), gathers) << bpp << " bytes";
    EXPECT_EQ(bilinear.wideWindows() > 0, served.wide) << bpp << " bytes";
    EXPECT_EQ(nearest.permutes(), permutes) << bpp << " bytes";
    EXPECT_EQ(bilinear.permutes(), permutes) << bpp << " bytes";
    if (level == SimdLevel::kC) continue;
    EXPECT_NE(bilinear.chosen().down.row, four ? c->down32 : c->down24);
    if (level >= SimdLevel::kSSSE3 || four) {
      EXPECT_FALSE(RowIsC(nearest.chosen())) << bpp << " bytes";
      EXPECT_FALSE(RowIsC(bilinear.chosen())) << bpp << " bytes";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, TablesAtLevel, ::testing::ValuesIn(kSimdLevels),
                         [](const ::testing::TestParamInfo<SimdLevel>& info) {
                           return std::string(SimdLevelName(info.param));
                         });

TEST(ScaleTables, LevelsHaveDistinctRows) {
  const LevelKernels* sets[] = {KernelsC(), KernelsSSE2(), KernelsSSSE3(), KernelsAVX2(),
                                KernelsAVX512()};
  // A member a level leaves null is served by the level below: only rows
  // both levels have must differ.
  const auto distinct = [](auto a, auto b) { return !a || !b || a != b; };
  for (size_t a = 0; a < 5; ++a) {
    for (size_t b = a + 1; b < 5; ++b) {
      if (!sets[a] || !sets[b]) continue;
      EXPECT_TRUE(distinct(sets[a]->across32, sets[b]->across32)) << a << " " << b;
      EXPECT_TRUE(distinct(sets[a]->down32, sets[b]->down32)) << a << " " << b;
      EXPECT_TRUE(distinct(sets[a]->down24, sets[b]->down24)) << a << " " << b;
      EXPECT_TRUE(distinct(sets[a]->nearest32, sets[b]->nearest32)) << a << " " << b;
      EXPECT_TRUE(distinct(sets[a]->nearest24, sets[b]->nearest24)) << a << " " << b;
      EXPECT_TRUE(distinct(sets[a]->pairs32, sets[b]->pairs32)) << a << " " << b;
      EXPECT_TRUE(distinct(sets[a]->pairs24, sets[b]->pairs24)) << a << " " << b;
    }
  }
}

// 6x6 -> 42x42: four columns and four rows whose fraction has no proven
// integer weight. They blend in doubles, at every level.
TEST(ScaleTables, UnprovenWeightsBlendInDoubles) {
  const ResizePlan plan = ComputeResizePlan(6, 6, 24, 6, 42, 42, 126, kResizeStretch);
  Sweep s(5u);
  GuardedBlock input(InputBytes(plan, 3), 0);
  s.Fill(input);
  std::vector<uint8_t> reference(static_cast<size_t>(plan.outStride) * plan.outHeight, 0x33);
  ScaleBilinear24(input.data(), reference.data(), plan, false);
  for (SimdLevel level : kSimdLevels) {
    if (!SimdLevelRuns(level)) continue;
    ScaleTables tables;
    ASSERT_TRUE(tables.Prepare(TableScaler::kBilinear, 3, plan, level));
    EXPECT_EQ(tables.unprovenColumns(), 4u);
    EXPECT_EQ(tables.unprovenRows(), 4u);
    // From SSE2 on, those rows blend in packed doubles (the SSE2 row).
    EXPECT_EQ(tables.chosen().downDoubles.level,
              level == SimdLevel::kC ? SimdLevel::kC : SimdLevel::kSSE2);
    std::vector<uint8_t> out(reference.size(), 0x33);
    tables.Run(input.data(), out.data(), false);
    EXPECT_TRUE(SameFrame(reference, out, plan.outStride, 3)) << SimdLevelName(level);
  }
}

struct PairCase {
  const char* what;
  int32_t inWidth, inHeight, srcX, srcY, srcW, srcH;
  int32_t outWidth, outHeight, dstX, dstY, dstW, dstH;
  bool flip;
  bool pairs32;  // the AVX2 pair row serves it (four-byte bilinear)
  bool pairs24;  // the same for three bytes
  bool even;     // the AVX2 every-second-pixel row serves it (nearest; three bytes from 16 columns)
};

// Exact 2:1 columns. Bilinear blends both source rows in one pass, nearest
// takes every second pixel. Column 0 wrapping around, odd
// crops, crops that end at the frame's edge (an over-read faults), tails
// after whole blocks, a letterbox, flips, varying row weights including 0;
// bilinear rows that share a source row keep the cached rows.
TEST(ScaleTables, TwoToOneRowsMatchTheReference) {
  static const PairCase kCases[] = {
      {"2:1 both ways", 80, 12, 0, 0, 80, 12, 40, 6, 0, 0, 40, 6, false, true, true, true},
      {"2:1 flipped", 80, 12, 0, 0, 80, 12, 40, 6, 0, 0, 40, 6, true, true, true, true},
      {"odd crop, letterbox", 101, 23, 3, 1, 70, 20, 40, 13, 2, 1, 35, 10, true, true, true, true},
      {"crop to the frame's edge", 17, 5, 1, 0, 16, 5, 8, 5, 0, 0, 8, 5, false, false, false, true},
      {"16 columns to the frame's edge", 33, 10, 1, 0, 32, 10, 16, 5, 0, 0, 16, 5, false, true, true,
       true},
      {"rows 20 to 7", 80, 20, 0, 0, 80, 20, 40, 7, 0, 0, 40, 7, false, true, true, true},
      {"rows 20 to 8, weight 0", 80, 20, 0, 0, 80, 20, 40, 8, 0, 0, 40, 8, false, true, true, true},
      {"one block and the wrap", 18, 4, 0, 0, 18, 4, 9, 2, 0, 0, 9, 2, false, true, false, true},
      {"17 columns and the wrap", 34, 4, 0, 0, 34, 4, 17, 2, 0, 0, 17, 2, false, true, true, true},
      {"a block of 64 and 36 columns", 200, 6, 0, 0, 200, 6, 100, 3, 0, 0, 100, 3, false, true, true,
       true},
      {"64 and 36 columns to the frame's edge", 201, 6, 1, 0, 200, 6, 100, 3, 0, 0, 100, 3, true,
       true, true, true},
      {"two blocks of 64 and the wrap", 258, 4, 0, 0, 258, 4, 129, 2, 0, 0, 129, 2, false, true, true,
       true},
      {"rows shared", 80, 12, 0, 0, 80, 12, 40, 12, 0, 0, 40, 12, false, false, false, true},
      {"too few columns", 14, 8, 0, 0, 14, 8, 7, 4, 0, 0, 7, 4, false, false, false, false},
      {"3840x2160 to 1920x1080", 3840, 2160, 0, 0, 3840, 2160, 1920, 1080, 0, 0, 1920, 1080,
       false, true, true, true},
  };
  Sweep s(77u);
  for (const PairCase& c : kCases) {
    for (int32_t bpp : {4, 3}) {
      ResizePlan p{};
      p.srcX = c.srcX;
      p.srcY = c.srcY;
      p.srcW = c.srcW;
      p.srcH = c.srcH;
      p.dstX = c.dstX;
      p.dstY = c.dstY;
      p.dstW = c.dstW;
      p.dstH = c.dstH;
      p.xStep = StepOf(c.srcW, c.dstW);
      p.yStep = StepOf(c.srcH, c.dstH);
      p.outHeight = c.outHeight;
      p.inHeight = c.inHeight;
      p.inWidth = c.inWidth;
      p.outStride = bpp * c.outWidth;
      p.inStride = bpp * c.inWidth + 8;
      GuardedBlock input(InputBytes(p, bpp), 0);
      s.Fill(input);
      const size_t outBytes = static_cast<size_t>(p.outStride) * p.outHeight;
      for (TableScaler scaler : {TableScaler::kNearest, TableScaler::kBilinear}) {
        const bool nearest = scaler == TableScaler::kNearest;
        std::vector<uint8_t> reference(outBytes, kReferenceFill);
        RunReference(scaler, bpp, input.data(), reference.data(), p, c.flip);
        const std::vector<uint8_t> expected = ExpectedOfTables(reference, p, c.flip, bpp);
        for (SimdLevel level : kSimdLevels) {
          if (!SimdLevelRuns(level)) continue;
          ScaleTables tables;
          ASSERT_TRUE(tables.Prepare(scaler, bpp, p, level)) << c.what;
          const bool avx2 = level >= SimdLevel::kAVX2;
          const std::string where = std::string(c.what) + ", " + std::to_string(bpp) +
                                    " bytes, " + SimdLevelName(level);
          // AVX2 has these special rows (AVX512 has the three-byte ones and
          // passes the four-byte ones to AVX2); the picker serves none below.
          const SimdLevel special =
              level == SimdLevel::kAVX512 && bpp == 3 ? SimdLevel::kAVX512 : SimdLevel::kAVX2;
          if (nearest) {
            const bool even = c.even && avx2 && (bpp == 4 || c.dstW >= 16);
            const Picked<NearestRowFunction> evenRow =
                Pick(level, bpp == 4 ? &LevelKernels::evenPixels32 : &LevelKernels::evenPixels24);
            EXPECT_EQ(evenRow.row != nullptr, avx2) << where;
            EXPECT_EQ(evenRow.row != nullptr && tables.chosen().nearest.row == evenRow.row, even)
                << where;
            if (even) {
              EXPECT_EQ(tables.chosen().nearest.level, special) << where;
            }
          } else {
            const bool pairs = avx2 && (bpp == 4 ? c.pairs32 : c.pairs24);
            EXPECT_EQ(tables.chosen().pairs.row != nullptr, pairs) << where;
            if (pairs) {
              EXPECT_EQ(tables.chosen().pairs.level, special) << where;
            }
          }
          GuardedBlock out(outBytes, kTablesFill);
          tables.Run(input.data(), out.data(), c.flip);
          EXPECT_TRUE(SameFrame(expected, out.Copy(), p.outStride, bpp))
              << NameOf(scaler) << ", " << where;
        }
      }
    }
  }
}

// A 2:1 frame that reads more than the caches hold: its four-byte pair rows
// stream their stores from the first 32-byte line of each row on. Row
// strides padded by 4 bytes start the rows at every 4-byte alignment; by 1
// byte, at every byte (those rows store as usual); flipped too.
TEST(ScaleTables, StreamedTwoToOneRowsMatchTheReference) {
  if (!SimdLevelRuns(SimdLevel::kAVX2)) GTEST_SKIP() << "AVX2 does not run here";
  Sweep s(91u);
  for (int32_t pad : {4, 1}) {
    for (bool flip : {false, true}) {
      ResizePlan p{};
      p.srcW = p.inWidth = 4096;
      p.srcH = p.inHeight = 1032;
      p.dstW = 2048;
      p.dstH = p.outHeight = 516;
      p.xStep = StepOf(p.srcW, p.dstW);
      p.yStep = StepOf(p.srcH, p.dstH);
      p.inStride = 4 * p.inWidth;
      p.outStride = 4 * p.dstW + pad;
      GuardedBlock input(InputBytes(p, 4), 0);
      s.Fill(input);
      const size_t outBytes = static_cast<size_t>(p.outStride) * p.outHeight;
      std::vector<uint8_t> reference(outBytes, kReferenceFill);
      ScaleBilinear32(input.data(), reference.data(), p, flip);
      ScaleTables tables;
      ASSERT_TRUE(tables.Prepare(TableScaler::kBilinear, 4, p, SimdLevel::kAVX2));
      ASSERT_NE(tables.chosen().pairs.row, nullptr);
      EXPECT_EQ(tables.chosen().pairs.level, SimdLevel::kAVX2);
      EXPECT_TRUE(tables.streams());
      GuardedBlock out(outBytes, kTablesFill);
      tables.Run(input.data(), out.data(), flip);
      EXPECT_TRUE(SameFrame(ExpectedOfTables(reference, p, flip, 4), out.Copy(), p.outStride, 4))
          << "stride padded by " << pad << (flip ? ", flipped" : "");
    }
  }
}

struct WindowCase {
  const char* what;
  int32_t inWidth, srcX, srcW, dstW;
  bool window;  // every chunk's bytes lie within 32 source bytes
  bool wide;    // every 64-byte chunk's within 128, in a source row of 128 bytes or more
};

// Three-byte nearest from one 32-byte window per chunk (AVX2) or one of
// 128 bytes per 64-byte chunk (AVX512): the common reductions, a crop that
// ends at the frame's edge (the last windows end with the row; an
// over-read faults), tails of every length, and spans too wide for one
// window (the gather row serves those) or source rows too short for one.
TEST(ScaleTables, WindowRowsMatchTheReference) {
  static const WindowCase kCases[] = {
      {"3:2", 96, 0, 96, 64, true, true},
      {"3:2 with a tail", 100, 0, 99, 66, true, true},
      {"16:15", 320, 0, 320, 300, true, true},
      {"crop to the frame's edge", 61, 7, 54, 31, true, true},
      {"one chunk pair and a byte", 17, 0, 17, 11, true, false},
      {"too few source bytes", 10, 0, 10, 7, false, false},
      {"2.5:1", 100, 0, 100, 40, false, false},
  };
  Sweep s(91u);
  for (const WindowCase& c : kCases) {
    ResizePlan p{};
    p.srcX = c.srcX;
    p.srcW = c.srcW;
    p.srcH = 5;
    p.dstW = c.dstW;
    p.dstH = 4;
    p.xStep = StepOf(c.srcW, c.dstW);
    p.yStep = StepOf(5, 4);
    p.outHeight = 4;
    p.inHeight = 5;
    p.inWidth = c.inWidth;
    p.outStride = 3 * c.dstW;
    p.inStride = 3 * c.inWidth;
    GuardedBlock input(InputBytes(p, 3), 0);
    s.Fill(input);
    const size_t outBytes = static_cast<size_t>(p.outStride) * p.outHeight;
    for (bool flip : {false, true}) {
      std::vector<uint8_t> reference(outBytes, kReferenceFill);
      RunReference(TableScaler::kNearest, 3, input.data(), reference.data(), p, flip);
      const std::vector<uint8_t> expected = ExpectedOfTables(reference, p, flip, 3);
      for (SimdLevel level : kSimdLevels) {
        if (!SimdLevelRuns(level)) continue;
        ScaleTables tables;
        ASSERT_TRUE(tables.Prepare(TableScaler::kNearest, 3, p, level)) << c.what;
        // AVX512 takes the plans of a wide window; the others it passes to
        // the AVX2 rows.
        const bool wide = c.wide && level >= SimdLevel::kAVX512;
        const bool window = c.window && level >= SimdLevel::kAVX2 && !wide;
        EXPECT_EQ(tables.windows(), window) << c.what << ", " << SimdLevelName(level);
        EXPECT_EQ(tables.wideWindows() > 0, wide) << c.what << ", " << SimdLevelName(level);
        const Picked<NearestRowFunction> windowRow = Pick(level, &LevelKernels::window24);
        EXPECT_EQ(windowRow.row != nullptr && tables.chosen().nearest.row == windowRow.row, window)
            << c.what;
        GuardedBlock out(outBytes, kTablesFill);
        tables.Run(input.data(), out.data(), flip);
        EXPECT_TRUE(SameFrame(expected, out.Copy(), p.outStride, 3))
            << c.what << ", " << SimdLevelName(level);
      }
    }
  }
}

struct WideCase {
  const char* what;
  int32_t srcPerDst[2];  // source columns per destination column, as a fraction
  int32_t edge;          // source columns past the crop: 0 crops to the frame's edge
  int32_t nearest, bilinear;  // windows per chunk of the scaler's wide program; 0: none
};

// Three-byte rows over the wide window program (AVX512), nearest and the
// bilinear blend across: one 64-byte window per chunk (up to 1:1 nearest),
// two (3:2, and 1:1 bilinear, whose second columns reach 3 bytes further),
// none for a 3:1 reduction (the AVX2 rows serve it). Every destination
// width from 22 to 85 columns, so that the last chunk holds every length
// from 1 to 64 bytes; crops that end at the frame's edge (the windows end
// with the row there; an over-read faults).
TEST(ScaleTables, WideWindowRowsMatchTheReference) {
  if (!SimdLevelRuns(SimdLevel::kAVX512)) GTEST_SKIP() << "AVX512 does not run here";
  static const WideCase kCases[] = {
      {"1:2", {1, 2}, 3, 1, 1},
      {"1:2 to the frame's edge", {1, 2}, 0, 1, 1},
      {"1:1", {1, 1}, 1, 1, 2},
      {"3:2", {3, 2}, 2, 2, 2},
      {"3:2 to the frame's edge", {3, 2}, 0, 2, 2},
      {"3:1", {3, 1}, 0, 0, 0},
  };
  Sweep s(2027u);
  for (const WideCase& c : kCases) {
    for (int32_t dstW = 22; dstW < 86; ++dstW) {
      ResizePlan p{};
      p.srcW = std::max(1, dstW * c.srcPerDst[0] / c.srcPerDst[1]);
      p.inWidth = std::max(p.srcW + c.edge, 50);  // 150 bytes: room for two windows
      p.srcX = p.inWidth - p.srcW - c.edge;
      p.srcH = p.inHeight = 4;
      p.dstW = dstW;
      p.dstH = p.outHeight = 3;
      p.xStep = StepOf(p.srcW, p.dstW);
      p.yStep = StepOf(p.srcH, p.dstH);
      p.inStride = 3 * p.inWidth;
      p.outStride = 3 * dstW;
      GuardedBlock input(InputBytes(p, 3), 0);
      s.Fill(input);
      const size_t outBytes = static_cast<size_t>(p.outStride) * p.outHeight;
      const std::string where = std::string(c.what) + ", " + std::to_string(dstW) + " columns";
      for (TableScaler scaler : {TableScaler::kNearest, TableScaler::kBilinear}) {
        const bool nearest = scaler == TableScaler::kNearest;
        std::vector<uint8_t> reference(outBytes, kReferenceFill);
        RunReference(scaler, 3, input.data(), reference.data(), p, false);
        ScaleTables tables;
        ASSERT_TRUE(tables.Prepare(scaler, 3, p, SimdLevel::kAVX512)) << where;
        const int32_t windows = nearest ? c.nearest : c.bilinear;
        EXPECT_EQ(tables.wideWindows(), windows) << NameOf(scaler) << ", " << where;
        const SimdLevel served = nearest ? tables.chosen().nearest.level : tables.chosen().across.level;
        EXPECT_EQ(served == SimdLevel::kAVX512, windows > 0) << NameOf(scaler) << ", " << where;
        GuardedBlock out(outBytes, kTablesFill);
        tables.Run(input.data(), out.data(), false);
        EXPECT_TRUE(SameFrame(ExpectedOfTables(reference, p, false, 3), out.Copy(), p.outStride, 3))
            << NameOf(scaler) << ", " << where;
      }
    }
  }
}

struct BudgetCase {
  int32_t inWidth, inHeight, outWidth, outHeight;
};

// The tables of a preparation stay under 64 bytes per destination column
// plus 64 per destination row, whatever the scaler, pixel size and level.
TEST(ScaleTables, StayInsideTheirBudget) {
  static const BudgetCase kCases[] = {
      {1, 1, 2, 1},       {2, 2, 1, 1},       {300, 200, 1, 1},    {1, 1, 300, 200},
      {320, 240, 300, 200}, {1920, 1080, 1280, 720}, {1280, 720, 1920, 1080},
      {3840, 2160, 1920, 1080}, {4000, 10, 10, 4000}, {10, 4000, 4000, 10}, {17, 3, 5, 90},
  };
  for (const BudgetCase& b : kCases) {
    for (int32_t bpp : {3, 4}) {
      const ResizePlan plan = ComputeResizePlan(b.inWidth, b.inHeight, static_cast<uint16_t>(8 * bpp),
                                                b.inWidth, b.outWidth, b.outHeight,
                                                bpp * b.outWidth, kResizeStretch);
      const size_t budget = 64 * static_cast<size_t>(plan.dstW) + 64 * static_cast<size_t>(plan.dstH);
      for (TableScaler scaler : {TableScaler::kNearest, TableScaler::kBilinear}) {
        for (SimdLevel level : kSimdLevels) {
          ScaleTables tables;
          const bool built = tables.Prepare(scaler, bpp, plan, level);
          EXPECT_LT(tables.Bytes(), budget)
              << NameOf(scaler) << ", " << bpp << " bytes, " << SimdLevelName(level) << ", "
              << b.inWidth << "x" << b.inHeight << " -> " << b.outWidth << "x" << b.outHeight;
          // Only frames too small to pay for any table fall back.
          if (plan.dstW >= 8 && plan.dstH >= 8) {
            EXPECT_TRUE(built);
          }
        }
      }
    }
  }
}

TEST(ScaleTables, PreparationReplacesAndReleaseFrees) {
  const ResizePlan a = ComputeResizePlan(64, 48, 32, 64, 40, 30, 160, kResizeStretch);
  const ResizePlan b = ComputeResizePlan(64, 48, 32, 64, 100, 70, 400, kResizeStretch);
  ScaleTables tables;
  EXPECT_EQ(tables.Bytes(), 0u);
  EXPECT_FALSE(tables.Serves(TableScaler::kNearest, 4, a));
  ASSERT_TRUE(tables.Prepare(TableScaler::kBilinear, 4, a, DetectSimdLevel()));
  EXPECT_TRUE(tables.Serves(TableScaler::kBilinear, 4, a));
  EXPECT_FALSE(tables.Serves(TableScaler::kNearest, 4, a));
  EXPECT_FALSE(tables.Serves(TableScaler::kBilinear, 3, a));
  EXPECT_FALSE(tables.Serves(TableScaler::kBilinear, 4, b));
  const size_t small = tables.Bytes();
  ASSERT_TRUE(tables.Prepare(TableScaler::kBilinear, 4, b, DetectSimdLevel()));
  EXPECT_FALSE(tables.Serves(TableScaler::kBilinear, 4, a));
  EXPECT_TRUE(tables.Serves(TableScaler::kBilinear, 4, b));
  EXPECT_GT(tables.Bytes(), small);
  // Every pixel size but 4 is the three-byte path, as in ScaleBilinear.
  ASSERT_TRUE(tables.Prepare(TableScaler::kBilinear, 2, a, DetectSimdLevel()));
  EXPECT_TRUE(tables.Serves(TableScaler::kBilinear, 3, a));
  tables.Release();
  EXPECT_EQ(tables.Bytes(), 0u);
  EXPECT_FALSE(tables.Serves(TableScaler::kBilinear, 3, a));
}

// Plans on which the reference writes nothing, or that would lead outside
// the frames, get no tables (the transform then runs the reference).
TEST(ScaleTables, RefusePlansTheyDoNotServe) {
  struct Broken {
    const char* what;
    TableScaler scaler;
    int32_t bpp;
    void (*breakPlan)(ResizePlan&);
  };
  static const Broken kBroken[] = {
      {"2 bytes per pixel", TableScaler::kNearest, 2, [](ResizePlan&) {}},
      {"5 bytes per pixel", TableScaler::kNearest, 5, [](ResizePlan&) {}},
      {"no scaler", TableScaler::kNone, 4, [](ResizePlan&) {}},
      {"empty destination", TableScaler::kNearest, 4, [](ResizePlan& p) { p.dstW = 0; }},
      {"empty destination", TableScaler::kBilinear, 4, [](ResizePlan& p) { p.dstH = 0; }},
      {"column past the frame", TableScaler::kNearest, 3, [](ResizePlan& p) { p.xStep = 3.0; }},
      {"row past the frame", TableScaler::kNearest, 4, [](ResizePlan& p) { p.srcY = 8; }},
      {"negative column", TableScaler::kNearest, 4, [](ResizePlan& p) { p.xStep = -1.0; }},
      {"NaN step", TableScaler::kNearest, 4, [](ResizePlan& p) { p.yStep = std::numeric_limits<double>::quiet_NaN(); }},
      {"NaN step", TableScaler::kBilinear, 3, [](ResizePlan& p) { p.xStep = std::numeric_limits<double>::quiet_NaN(); }},
      {"infinite step", TableScaler::kBilinear, 4, [](ResizePlan& p) { p.yStep = std::numeric_limits<double>::infinity(); }},
      {"no input frame", TableScaler::kBilinear, 4, [](ResizePlan& p) { p.inWidth = 0; }},
      {"overlapping output rows", TableScaler::kNearest, 4,
       [](ResizePlan& p) { p.outStride = 8; }},
      {"negative output stride", TableScaler::kBilinear, 4,
       [](ResizePlan& p) { p.outStride = -40; }},
  };
  for (const Broken& b : kBroken) {
    ResizePlan plan = ComputeResizePlan(10, 10, static_cast<uint16_t>(8 * 4), 10, 10, 20, 40,
                                        kResizeStretch);
    b.breakPlan(plan);
    ScaleTables tables;
    EXPECT_FALSE(tables.Prepare(b.scaler, b.bpp, plan, DetectSimdLevel())) << b.what;
    EXPECT_EQ(tables.Bytes(), 0u) << b.what;
    EXPECT_FALSE(tables.Serves(b.scaler, b.bpp, plan)) << b.what;
  }
}

}  // namespace
}  // namespace corvantis
