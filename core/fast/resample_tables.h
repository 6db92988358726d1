// What the preparation builds beside the plan for the resampling filters:
// the quantised taps of both axes, the rows chosen for the instruction set,
// the source-row pointers of one destination row and the intermediate row.
// A frame then only runs the rows; it allocates nothing. Three files, one
// job each: resample_tables_build.cpp builds the tables,
// resample_tables_choose.cpp chooses the rows, resample_tables_run.cpp runs
// them.
//
// Memory: Bytes() is at most
//   dstW * (8 + 4 * Sx)  +  dstH * (9 + 2 * Sy)  +  Sy * sizeof(void*)
//   + 2 * (Wspan + Sx + 8) * bytesPerPixel + 192
// where Sx, Sy are the tap bounds of the axes (ResampleTapBound: at most
// 2 * R * max(s, 1) + 4) and Wspan <= inWidth is the source columns the taps
// reach. Per destination column that is 8 + 4 * Sx bytes (the taps, and
// their copy paired for the AVX2 rows), per destination row 9 + 2 * Sy,
// plus one intermediate row over the source span. A plan whose
// bound (with Wspan = inWidth) passes kResampleTableBudget is refused: such
// a frame would be millions of pixels wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/fast/cpu_features.h"
#include "core/fast/level_pick.h"
#include "core/fast/resample_rows.h"
#include "core/resample_weights.h"
#include "core/resize_plan.h"
#include "core/scale_method.h"

namespace corvantis {

constexpr double kResampleTableBudget = 64.0 * 1024 * 1024;

// The rows a preparation chose, each with the level that served it.
struct ResampleRows {
  Picked<ResampleDownFunction> down;
  Picked<ResampleDownFunction> downNarrow;  // null: `down` serves every row
  Picked<ResampleAcrossFunction> across;    // of the stream's pixel size
  bool pairedWeights = false;               // `across` reads AcrossPass::pairs
  Picked<ResampleBoxFunction> box;          // the exact 2:1 area plans only
};

// What a run of rows writes besides the output frame: the source-row
// pointers of one destination row and the intermediate row. A band of rows
// run apart from the others needs one of its own.
// On cache lines of its own, as a band's RowScratch is.
class alignas(64) ResampleScratch {
 public:
  size_t Bytes() const {
    return rowPointers_.capacity() * sizeof(const uint8_t*) + mid_.capacity() * sizeof(int16_t);
  }

 private:
  friend class ResampleTables;
  std::vector<const uint8_t*> rowPointers_;
  std::vector<int16_t> mid_;
  size_t midOffset_ = 0;  // mid_ + midOffset_ starts on a 64-byte boundary
};

class ResampleTables {
 public:
  // Builds the tables of one resampling method over one plan, with the rows
  // of `level` or, where that level has none, of the best level below; a
  // level this processor cannot run is not used. Frees what the previous
  // preparation built first. bytesPerPixel is 3 or 4. False, with nothing
  // built, for a plan the filters do not serve (an empty rectangle, a source
  // rectangle outside the frame, a destination rectangle outside the output
  // rows, tables past the budget) or when memory runs out; the frames then
  // stay as cleared.
  bool Prepare(ScaleMethod method, int32_t bytesPerPixel, const ResizePlan& plan,
               SimdLevel level);
  void Release();

  // True when the last preparation built tables for exactly this.
  bool Serves(ScaleMethod method, int32_t bytesPerPixel, const ResizePlan& plan) const;

  // Scales one frame with the prepared plan. The caller has checked that the
  // plan fits both buffers (ScaleFitsBuffers). Allocates nothing.
  void Run(const uint8_t* in, uint8_t* out, bool flip) {
    RunRows(in, out, flip, 0, plan_.dstH, scratch_);
  }

  // Destination rows [y0, y1) of one frame (clamped to 0 .. dstH), the same
  // bytes as those rows of Run, with `scratch` for the intermediate row: a
  // band. Bands with scratches of their own may run at once. A scratch that
  // PrepareScratch has not sized for this preparation writes nothing.
  // Allocates nothing.
  void RunRows(const uint8_t* in, uint8_t* out, bool flip, int32_t y0, int32_t y1,
               ResampleScratch& scratch) const;
  // Sizes `scratch` for the rows of this preparation; false when memory
  // runs out.
  bool PrepareScratch(ResampleScratch& scratch) const;

  // Every byte the tables hold, the intermediate row included.
  size_t Bytes() const;
  // The bound of Bytes() stated above, for this plan.
  size_t BytesBound() const;
  const ResampleRows& chosen() const { return chosen_; }
  const ResampleAxis& columns() const { return columns_; }
  const ResampleAxis& rows() const { return rows_; }
  // True when the frames take the exact 2:1 area rows (ResampleKernels::box24/32).
  bool boxes() const { return chosen_.box.row != nullptr; }
  // Destination rows the frames compute with chosen().downNarrow.
  int32_t narrowRows() const;

 private:
  // What RunRows does with a destination row.
  enum RowKind : uint8_t {
    kComputeRow = 0,
    kRepeatRow = 1,  // its taps and weights are the previous row's
    kNarrowRow = 2,  // NarrowDownRow holds: chosen().downNarrow computes it
  };

  void ChooseRows(SimdLevel level);
  void BuildPairs();
  void BuildRowKinds();
  void SizeScratch(ResampleScratch& scratch) const;

  ScaleMethod method_ = -1;
  int32_t bytesPerPixel_ = 0;
  ResizePlan plan_{};
  ResampleRows chosen_;
  ResampleAxis columns_;  // first is relative to columns_.lowest
  ResampleAxis rows_;
  std::vector<int32_t> pairs_;        // AcrossPass::pairs, when the rows take them
  std::vector<uint8_t> rowKinds_;     // per destination row: how RunRows makes it (RowKind)
  ResampleScratch scratch_;           // Run's
};

// Whether the resampling filters serve a plan (see Prepare), and whether
// its tables stay inside the budget.
bool ResamplePlanRuns(const ResizePlan& plan);
bool ResamplePlanFitsBudget(ScaleMethod method, int32_t bytesPerPixel, const ResizePlan& plan);

// The reference of a whole frame: C rows over freshly built tables. Writes
// nothing for a plan it does not serve. Allocates; for tests and tools.
void ScaleResample(ScaleMethod method, int32_t bytesPerPixel, const uint8_t* in, uint8_t* out,
                   const ResizePlan& plan, bool flip);

}  // namespace corvantis
