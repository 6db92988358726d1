// What the preparation builds beside the plan for the resampling filters:
// the quantised taps of both axes, the rows chosen for the instruction set,
// the source-row pointers of one destination row and the intermediate row.
// A frame then only runs the rows; it allocates nothing.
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
#include "core/fast/resample_rows.h"
#include "core/resample_weights.h"
#include "core/resize_plan.h"
#include "core/scale_method.h"

namespace corvantis {

constexpr double kResampleTableBudget = 64.0 * 1024 * 1024;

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
  void Run(const uint8_t* in, uint8_t* out, bool flip);

  // Every byte the tables hold, the intermediate row included.
  size_t Bytes() const;
  // The bound of Bytes() stated above, for this plan.
  size_t BytesBound() const;
  const ResampleKernels& chosen() const { return chosen_; }
  const ResampleAxis& columns() const { return columns_; }
  const ResampleAxis& rows() const { return rows_; }
  // True when the frames take the exact 2:1 area rows (ResampleKernels::box24/32).
  bool boxes() const { return box_ != nullptr; }
  // Destination rows the frames compute with chosen().downNarrow.
  int32_t narrowRows() const;

 private:
  void BuildPairs();
  void BuildRowKinds();

  ScaleMethod method_ = -1;
  int32_t bytesPerPixel_ = 0;
  ResizePlan plan_{};
  ResampleKernels chosen_{};
  ResampleAxis columns_;  // first is relative to columns_.lowest
  ResampleAxis rows_;
  std::vector<int32_t> pairs_;        // AcrossPass::pairs, when the rows take them
  std::vector<uint8_t> rowKinds_;     // per destination row: how Run makes it (RowKind)
  ResampleBoxFunction box_ = nullptr;
  std::vector<const uint8_t*> rowPointers_;
  std::vector<int16_t> mid_;
  size_t midOffset_ = 0;  // mid_ + midOffset_ starts on a 64-byte boundary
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
