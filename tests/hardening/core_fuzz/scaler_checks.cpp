/*
 * Runs the row copy, the reference scalers and the prepared tables straight on heap blocks of the
 * case's sizes, and aborts at the first byte that is not as expected. The bounds predicates decide
 * which passes may run for a plan. Expected bytes come from a second route to the same frame: a
 * memcpy loop for the row copy, the first variant of a set for the scalers, the reference scaler
 * for the scaling tables and the C level for the resampling tables. Output starts from a known
 * fill, so a missed byte or a stray write shows in the comparison. CheckTables ends by calling
 * CheckResampleTables, and both add to the shared Counts().
 */
#include "scaler_checks.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

#include "core/copy_rows.h"
#include "core/fast/cpu_features.h"
#include "core/fast/resample_tables.h"
#include "core/fast/scale_tables.h"
#include "core/frame_bounds.h"
#include "core/scale_bilinear.h"
#include "core/scale_bilinear_rows.h"
#include "core/scale_nearest.h"
#include "fuzz_finding.h"
#include "fuzz_frames.h"
#include "fuzz_report.h"
#include "tests/core/bilinear32_row_sse2.h"

namespace corvantis::testing {
namespace {

using Bytes = ExactBytes;

// Bytes outside the destination still hold their fill.
void RequireUntouchedOutside(const uint8_t* out, const std::vector<uint8_t>& mask,
                             uint8_t (*fill)(size_t), const char* who) {
  // `out` must hold at least mask.size() bytes, and `fill` must be the pattern the buffer got
  // before the scaler ran.
  for (size_t k = 0; k < mask.size(); ++k) {
    FUZZ_REQUIRE(mask[k] || out[k] == fill(k))
        << who << " wrote output byte " << k << " outside its destination";
  }
}

void RequireSame(const uint8_t* expected, const uint8_t* actual, size_t size, int32_t stride,
                 const std::string& what) {
  const std::string difference = FirstDifference(expected, actual, size, stride);
  FUZZ_REQUIRE(difference.empty()) << what << ": " << difference;
}

using Scaler = void (*)(const uint8_t*, uint8_t*, const ResizePlan&, bool);

// Fixes the row code by argument instead of leaving the choice to the processor, so the C and SSE2
// rows can be compared with each other in one run.
void Bilinear32C(const uint8_t* in, uint8_t* out, const ResizePlan& p, bool flip) {
  ScaleBilinear32With(BilinearSimd::kC, in, out, p, flip);
}
void Bilinear32SSE2(const uint8_t* in, uint8_t* out, const ResizePlan& p, bool flip) {
  ScaleBilinear32With(BilinearSimd::kSSE2, in, out, p, flip);
}
void NearestBy3(const uint8_t* in, uint8_t* out, const ResizePlan& p, bool flip) {
  ScaleNearest(3, in, out, p, flip);
}
void NearestBy4(const uint8_t* in, uint8_t* out, const ResizePlan& p, bool flip) {
  ScaleNearest(4, in, out, p, flip);
}
void BilinearBy3(const uint8_t* in, uint8_t* out, const ResizePlan& p, bool flip) {
  ScaleBilinear(3, in, out, p, flip);
}
void BilinearBy4(const uint8_t* in, uint8_t* out, const ResizePlan& p, bool flip) {
  ScaleBilinear(4, in, out, p, flip);
}

// Functions that must leave identical output for the same plan. `bytesPerPixel` goes into the
// bounds test of the set, and `nearest` adds the test that the positions stay in the input frame.
struct ScalerSet {
  const char* name;
  int32_t bytesPerPixel;
  bool nearest;
  Scaler variants[3];  // the first is the reference; null ends the list
  // Parallel to `variants`; the name beside a null entry is not read, because the loop stops at
  // the null.
  const char* variantNames[3];
};

const ScalerSet kScalerSets[] = {
    {"nearest 24", 3, true,
     {&ScaleNearest24, &NearestBy3, nullptr},
     {"ScaleNearest24", "ScaleNearest(3)", ""}},
    {"nearest 32", 4, true,
     {&ScaleNearest32, &NearestBy4, nullptr},
     {"ScaleNearest32", "ScaleNearest(4)", ""}},
    {"bilinear 24", 3, false,
     {&ScaleBilinear24, &BilinearBy3, nullptr},
     {"ScaleBilinear24", "ScaleBilinear(3)", ""}},
    {"bilinear 32", 4, false,
     {&Bilinear32C, &Bilinear32SSE2, &BilinearBy4},
     {"ScaleBilinear32 (C rows)", "ScaleBilinear32 (SSE2 rows)", "ScaleBilinear(4)"}},
};

}  // namespace

void CheckRowCopy(const FuzzCase& c, const ResizePlan& p) {
  // The shorter pitch limits the row: with an input pitch of 12 and an output pitch of 8, 8 bytes
  // are copied per row. Zero or less has to return here, since the cast to uint32_t below would
  // turn a negative count into a huge one.
  const int32_t rowBytes = std::min(p.inStride, p.outStride);
  if (rowBytes <= 0 || !CopyFitsBuffers(p, c.inSize, c.outSize)) return;
  Bytes in(c.inSize), copied(c.outSize), model(c.outSize);
  FillInput(c, 0, in.data(), in.size());
  // Both buffers get the same fill, so bytes past rowBytes in a row compare equal only if CopyRows
  // left them alone.
  FillFirst(copied.data(), copied.size());
  FillFirst(model.data(), model.size());
  const bool flip = c.stream.flip;
  CopyRows(in.data(), p.inStride, copied.data(), p.outStride, static_cast<uint32_t>(rowBytes),
           p.outHeight, flip);
  // Source row k lands in row k, or in row rows - 1 - k when flipped.
  for (int32_t k = 0; k < p.outHeight; ++k) {
    // With 4 rows and flip, source row 0 goes to row 3 and source row 3 to row 0. The row is
    // 64-bit so that its product with the pitch cannot overflow an int32_t.
    const int64_t row = flip ? int64_t{p.outHeight} - 1 - k : k;
    std::memcpy(model.data() + row * p.outStride, in.data() + int64_t{k} * p.inStride,
                static_cast<size_t>(rowBytes));
  }
  RequireSame(model.data(), copied.data(), model.size(), p.outStride, "CopyRows");
}

void CheckReferenceScalers(const FuzzCase& c, const ResizePlan& p, bool fromPlanner) {
  const bool flip = c.stream.flip;
  Bytes in(c.inSize);
  FillInput(c, 0, in.data(), in.size());
  const bool inside = NearestInsideFrame(p);
  for (const ScalerSet& set : kScalerSets) {
    // Asked again for each set, because a plan that fits the buffers at 3 bytes per pixel may not
    // fit them at 4.
    if (!ScaleFitsBuffers(p, set.bytesPerPixel, c.inSize, c.outSize)) continue;
    // For a planner's plan this is a finding; a plan with fuzzed fields merely skips the set, as
    // running it would read outside the input frame.
    if (set.nearest && !inside) {
      FUZZ_REQUIRE(!fromPlanner) << "a planned pass that fits its buffers reads "
                                 << set.name << " positions outside the input frame: "
                                 << Describe(p);
      continue;
    }
    Bytes reference(c.outSize), other(c.outSize);
    FillFirst(reference.data(), reference.size());
    set.variants[0](in.data(), reference.data(), p, flip);
    // The mask has a meaning only when rows do not overlap. Without it the variants are still
    // compared with each other below.
    if (DestinationRowsApart(p, set.bytesPerPixel)) {
      RequireUntouchedOutside(reference.data(),
                              DestinationMask(p, set.bytesPerPixel, flip, reference.size()),
                              &FirstFill, set.variantNames[0]);
    }
    for (int v = 1; v < 3 && set.variants[v]; ++v) {
      // Refilled for each variant; otherwise the pixels of the one before would hide bytes that
      // this one fails to write.
      FillFirst(other.data(), other.size());
      set.variants[v](in.data(), other.data(), p, flip);
      RequireSame(reference.data(), other.data(), reference.size(), p.outStride,
                  std::string(set.variantNames[v]) + " against " + set.variantNames[0]);
    }
  }
  // Any other pixel size writes nothing.
  const int32_t bpp = c.stream.bytesPerPixel;
  if (bpp != 3 && bpp != 4) {
    Bytes out(c.outSize);
    FillFirst(out.data(), out.size());
    // No bounds test comes before this call, because the whole buffer is expected to keep its
    // fill; sizes 3 and 4 do write and are therefore kept out.
    ScaleNearest(bpp, in.data(), out.data(), p, flip);
    for (size_t k = 0; k < out.size(); ++k) {
      FUZZ_REQUIRE(out.data()[k] == FirstFill(k))
          << "ScaleNearest(" << bpp << ") wrote output byte " << k;
    }
  }
}

int CheckTables(const FuzzCase& c, const ResizePlan& p) {
  const bool flip = c.stream.flip;
  int built = 0;
  const int32_t bpp = c.stream.bytesPerPixel;
  // Tested with the raw pixel size, before it is narrowed to 3 or 4 below. Only the nearest tables
  // must refuse here, as the bilinear path takes other sizes as three bytes.
  if (bpp != 3 && bpp != 4) {
    ScaleTables tables;
    FUZZ_REQUIRE(!tables.Prepare(TableScaler::kNearest, bpp, p, DetectSimdLevel()))
        << "nearest tables for " << bpp << " bytes per pixel";
  }
  constexpr int kFrames = 2;
  Bytes in0(c.inSize), in1(c.inSize);
  FillInput(c, 0, in0.data(), in0.size());
  FillInput(c, 1, in1.data(), in1.size());
  const uint8_t* inputs[kFrames] = {in0.data(), in1.data()};
  // The case's pixel size; any other one runs the three-byte path, as the
  // bilinear scaler does.
  const int32_t b = bpp == 4 ? 4 : 3;
  for (TableScaler scaler : {TableScaler::kNearest, TableScaler::kBilinear}) {
    const bool nearest = scaler == TableScaler::kNearest;
    {
      // Prepare is not given the buffer sizes, so tables are built and checked even when the frame
      // does not fit; `fits` decides only whether they run.
      const bool fits = ScaleFitsBuffers(p, b, c.inSize, c.outSize);
      // What the tables must leave, frame by frame: the reference's bytes in
      // the destination and their own fill elsewhere. Made once, for the
      // first level that runs.
      std::vector<std::vector<uint8_t>> expected;
      for (SimdLevel level : kSimdLevels) {
        if (!SimdLevelRuns(level)) continue;
        std::ostringstream who;
        who << (nearest ? "nearest" : "bilinear") << " tables, " << b << " bytes, "
            << SimdLevelName(level);
        ScaleTables tables;
        // A refusal is accepted for any plan here, provided that no memory stays behind.
        if (!tables.Prepare(scaler, b, p, level)) {
          FUZZ_REQUIRE(tables.Bytes() == 0) << who.str() << " kept memory after refusing";
          continue;
        }
        ++built;
        // A NaN step (no resize flag makes one) never equals itself, so such
        // tables serve nothing and the frames run the reference.
        const bool nanStep = p.xStep != p.xStep || p.yStep != p.yStep;
        FUZZ_REQUIRE(tables.Serves(scaler, b, p) != nanStep)
            << who.str() << " do not serve their plan";
        // The limit grows with the sides of the destination, not its area: 100 by 50 pixels allow
        // 64 * 100 + 64 * 50 = 9600 bytes, and the tables must stay below that.
        const size_t budget = 64 * static_cast<size_t>(p.dstW) + 64 * static_cast<size_t>(p.dstH);
        FUZZ_REQUIRE(tables.Bytes() < budget)
            << who.str() << " hold " << tables.Bytes() << " bytes, budget " << budget;
        FUZZ_REQUIRE(nearest ? NearestInsideFrame(p) : BilinearPlanRuns(p))
            << who.str() << " built for a plan the reference does not run: " << Describe(p);
        // Overlap is tolerated only where no frame will run, since DestinationMask below relies on
        // separate rows.
        FUZZ_REQUIRE(DestinationRowsApart(p, b) || !fits)
            << who.str() << " built for overlapping destination rows: " << Describe(p);
        if (!fits) continue;
        ++Counts().tablesRun;
        if (expected.empty()) {
          const std::vector<uint8_t> mask = DestinationMask(p, b, flip, static_cast<size_t>(c.outSize));
          Bytes reference(c.outSize);
          for (int frame = 0; frame < kFrames; ++frame) {
            // Filled anew for each frame, so the second reference frame holds nothing of the
            // first.
            FillFirst(reference.data(), reference.size());
            if (nearest) {
              ScaleNearest(b, inputs[frame], reference.data(), p, flip);
            } else {
              ScaleBilinear(b, inputs[frame], reference.data(), p, flip);
            }
            RequireUntouchedOutside(reference.data(), mask, &FirstFill,
                                    nearest ? "ScaleNearest" : "ScaleBilinear");
            std::vector<uint8_t> e(reference.data(), reference.data() + reference.size());
            // The tables run over the second fill, so bytes outside the destination must show that
            // one. Inside it, a byte that neither side writes is caught as well: the reference
            // leaves the first fill there, the tables leave the second, and the two differ at
            // every offset.
            for (size_t k = 0; k < e.size(); ++k) {
              if (!mask[k]) e[k] = SecondFill(k);
            }
            expected.push_back(std::move(e));
          }
        }
        // Filled once and not between frames, so a byte skipped in the second frame keeps the
        // first frame's pixel and shows wherever the two frames differ.
        Bytes fast(c.outSize);
        FillSecond(fast.data(), fast.size());
        // Two frames on one preparation: nothing of the first (the row
        // cache) may reach the second.
        for (int frame = 0; frame < kFrames; ++frame) {
          tables.Run(inputs[frame], fast.data(), flip);
          std::ostringstream what;
          what << who.str() << ", frame " << frame << ", " << Describe(p);
          RequireSame(expected[static_cast<size_t>(frame)].data(), fast.data(), fast.size(),
                      p.outStride, what.str());
        }
        tables.Release();
        FUZZ_REQUIRE(!tables.Serves(scaler, b, p) && tables.Bytes() == 0)
            << who.str() << " still serve after Release";
      }
    }
  }
  // Resampling has its own three methods, so it runs once after the loop over the scalers, on the
  // first input only.
  built += CheckResampleTables(c, p, inputs[0]);
  return built;
}

int CheckResampleTables(const FuzzCase& c, const ResizePlan& p, const uint8_t* in) {
  const bool flip = c.stream.flip;
  const int32_t b = c.stream.bytesPerPixel == 4 ? 4 : 3;
  const bool fits = ScaleFitsBuffers(p, b, c.inSize, c.outSize);
  int built = 0;
  for (ScaleMethod method : {kMethodLinear, kMethodArea, kMethodLanczos3}) {
    std::ostringstream name;
    name << "resample " << method << " tables, " << b << " bytes";
    ResampleTables reference;
    const bool served = reference.Prepare(method, b, p, SimdLevel::kC);
    // Checked in both directions: refusing a plan that the two predicates accept is a finding,
    // just as building one they reject.
    FUZZ_REQUIRE(served == (ResamplePlanRuns(p) && ResamplePlanFitsBudget(method, b, p)))
        << name.str() << ": prepared " << served << " for " << Describe(p);
    if (!served) {
      FUZZ_REQUIRE(reference.Bytes() == 0) << name.str() << " kept memory after refusing";
      continue;
    }
    ++built;
    FUZZ_REQUIRE(reference.Bytes() <= reference.BytesBound())
        << name.str() << " hold " << reference.Bytes() << " bytes, bound " << reference.BytesBound();
    if (!fits) continue;
    // Counted once per method, however many levels run below.
    ++Counts().tablesRun;
    Bytes expected(c.outSize);
    FillFirst(expected.data(), expected.size());
    reference.Run(in, expected.data(), flip);
    // Unlike in CheckTables, overlapping rows are no finding here; only the mask test is skipped,
    // and the levels are still compared.
    if (DestinationRowsApart(p, b)) {
      RequireUntouchedOutside(expected.data(), DestinationMask(p, b, flip, expected.size()),
                              &FirstFill, name.str().c_str());
    }
    for (SimdLevel level : kSimdLevels) {
      // The C level made the expected frame, so comparing it again would prove nothing.
      if (level == SimdLevel::kC || !SimdLevelRuns(level)) continue;
      ResampleTables fast;
      // The C level built for this plan, so every other level that the processor runs has to build
      // too.
      FUZZ_REQUIRE(fast.Prepare(method, b, p, level)) << name.str() << " refused at a fast level";
      Bytes actual(c.outSize);
      // The same fill as the reference's, so untouched bytes match and a stray write by a fast
      // level shows as a difference without a second mask test.
      FillFirst(actual.data(), actual.size());
      fast.Run(in, actual.data(), flip);
      std::ostringstream what;
      what << name.str() << ", " << SimdLevelName(level) << ", " << Describe(p);
      RequireSame(expected.data(), actual.data(), actual.size(), p.outStride, what.str());
    }
  }
  return built;
}

}  // namespace corvantis::testing
