// What the preparation builds beside the plan for the system's own scalers:
// the source column of every destination column and the source row of
// every destination row (with the bilinear weights), the gather programs
// and the row cache of the SIMD rows, and the rows chosen for the
// instruction set. A frame then runs those rows and does no position
// arithmetic. Every byte equals what ScaleNearest and ScaleBilinear write.
// Three files, one job each: scale_tables_build.cpp builds the tables,
// scale_tables_choose.cpp chooses the rows, scale_tables_run.cpp runs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/fast/cpu_features.h"
#include "core/fast/gather_program.h"
#include "core/fast/level_pick.h"
#include "core/fast/permute_program.h"
#include "core/fast/row_copy.h"
#include "core/fast/scale_kernels.h"
#include "core/fast/wide_window_program.h"
#include "core/fast/window_program.h"
#include "core/resize_plan.h"

namespace corvantis {

enum class TableScaler { kNone, kNearest, kBilinear };

// The rows a preparation chose, each with the level that served it (for
// tests: a fast level must not be the reference under another name).
struct ChosenRows {
  Picked<NearestRowFunction> nearest;
  Picked<AcrossFunction> across;
  Picked<DownFunction> down;
  Picked<DownFunction> downDoubles;  // three-byte rows whose weight is not proven
  Picked<DownFunction> pairs;        // exact 2:1 columns (LevelKernels::pairs32, pairs24)
  Picked<RowCopyFunction> copy;      // nearest: a row that repeats the row above
};

// What a run of rows writes besides the output frame: the bilinear row
// cache, two rows of horizontal blends and the source row each holds. A
// band of rows run apart from the others needs one of its own.
// On cache lines of its own: a band writes its cached_ at every source row,
// and two bands' scratches in one line would pass it between their cores.
class alignas(64) RowScratch {
 public:
  size_t Bytes() const { return cache_.capacity(); }

 private:
  friend class ScaleTables;
  // From the first 64-byte boundary of cache_ on, each row padded to 32 bytes.
  std::vector<uint8_t> cache_;
  int32_t cached_[2] = {-1, -1};  // -1: none
};

class ScaleTables {
 public:
  // Builds the tables of one scaler over one plan, with the rows of `level`
  // or, for what that level does not serve, of the best level below it; a
  // level this processor cannot run is not used. Frees what the previous
  // preparation built first. Nearest takes 3 or 4 bytes per pixel; bilinear
  // takes the four-byte path for 4 and the three-byte path for any other
  // value, as ScaleBilinear does. False, with nothing built, for a plan the
  // tables do not serve (one on which the reference writes nothing, that
  // leaves its frames, or whose bilinear positions fall below -0.5, which no
  // resize flag makes) or when memory runs out; the caller then runs the
  // reference scaler.
  bool Prepare(TableScaler scaler, int32_t bytesPerPixel, const ResizePlan& plan,
               SimdLevel level);
  void Release();

  // True when the last preparation built tables for exactly this.
  bool Serves(TableScaler scaler, int32_t bytesPerPixel, const ResizePlan& plan) const;

  // Scales one frame with the prepared plan. The caller has checked that
  // the plan fits both buffers (ScaleFitsBuffers). Allocates nothing.
  void Run(const uint8_t* in, uint8_t* out, bool flip) {
    RunRows(in, out, flip, 0, plan_.dstH, scratch_);
  }

  // Destination rows [y0, y1) of one frame (clamped to 0 .. dstH), the
  // same bytes as those rows of Run, with `scratch` for the row cache: a
  // band. Bands with scratches of their own may run at once. A scratch that
  // PrepareScratch has not sized for this preparation leaves the rows that
  // would need it unwritten. Allocates nothing.
  void RunRows(const uint8_t* in, uint8_t* out, bool flip, int32_t y0, int32_t y1,
               RowScratch& scratch) const;
  // Sizes `scratch` for the rows of this preparation; false when memory
  // runs out.
  bool PrepareScratch(RowScratch& scratch) const;

  // Every byte the tables hold, row cache included.
  size_t Bytes() const;
  const ChosenRows& chosen() const { return chosen_; }
  bool gathers() const { return gather_.built(); }
  bool permutes() const { return permute_.built(); }
  // Exact 2:1 four-byte bilinear on a frame larger than the caches: the
  // pair rows write around them.
  bool streams() const { return streamPairs_; }
  bool windows() const { return window_.built(); }
  // The windows of 64 bytes per chunk of the wide window program; 0 when
  // none was built.
  int32_t wideWindows() const { return wide_.View().windows; }
  // Three-byte bilinear: columns and rows whose integer weight is not
  // proven, which blend in doubles.
  size_t unprovenColumns() const { return unprovenColumns_; }
  size_t unprovenRows() const;

 private:
  bool BuildNearest();
  bool BuildBilinear();
  void BuildPrograms(SimdLevel level);
  void ChooseRows(SimdLevel level);
  void BuildLanes();
  void SizeScratch(RowScratch& scratch) const;
  bool PairPlan();
  bool EvenPlan() const;
  void RunNearest(const uint8_t* in, uint8_t* out, bool flip, int32_t y0, int32_t y1) const;
  void RunBilinear(const uint8_t* in, uint8_t* out, bool flip, int32_t y0, int32_t y1,
                   RowScratch& scratch) const;
  void RunPairs(const uint8_t* in, uint8_t* out, bool flip, int32_t y0, int32_t y1) const;
  AcrossTables AcrossView() const;
  size_t Lanes16Skew() const {
    return (64 - reinterpret_cast<uintptr_t>(lanes16_.data()) % 64) % 64 / sizeof(uint16_t);
  }
  const uint8_t* Blended(const uint8_t* in, int32_t row, int32_t keep, const AcrossTables& t,
                         RowScratch& scratch) const;

  TableScaler scaler_ = TableScaler::kNone;
  int32_t bytesPerPixel_ = 0;
  ResizePlan plan_{};
  ChosenRows chosen_;
  bool acrossRepairs_ = false;  // the across row leaves the repair columns out
  int32_t pairStart_ = 0;       // pair plans: the columns before this one blend one by one
  bool streamPairs_ = false;    // pair plans: the rows stream their stores

  // Per destination column, padded with zeros to a multiple of 4: byte
  // offsets of the source pixel (nearest) or of c0 and c1 (bilinear).
  std::vector<int32_t> columnFirst_;
  std::vector<int32_t> columnSecond_;
  std::vector<int32_t> columnWx_;       // four-byte bilinear
  std::vector<double> columnFx_;        // three-byte bilinear
  std::vector<uint16_t> columnMx_;      // three-byte bilinear, integer weight
  // Columns the gather rows leave to the reference arithmetic: those whose
  // neighbours wrap around the frame (far apart in the source row) and, on
  // the three-byte path, those whose integer weight is not proven.
  std::vector<int32_t> repairs_;
  size_t unprovenColumns_ = 0;
  // From its first 64-byte boundary on (Lanes16Skew() entries in): the
  // rows load whole registers of it.
  std::vector<uint16_t> lanes16_;
  std::vector<uint8_t> lanes8_;
  GatherStorage gather_;
  PermuteStorage permute_;
  WindowStorage window_;  // three-byte nearest
  WideWindowStorage wide_;  // three-byte nearest and across

  // Per destination row: the source row (nearest) or k0, k1 and the weight.
  std::vector<int32_t> rowFirst_;
  std::vector<int32_t> rowSecond_;
  std::vector<int32_t> rowWeight_;   // wy, or the proven integer weight
  std::vector<double> rowFy_;        // three-byte bilinear
  std::vector<uint8_t> rowProven_;   // three-byte bilinear

  // Bilinear: the bytes of one cache row, and the scratch of Run.
  int32_t cacheRowBytes_ = 0;
  RowScratch scratch_;
};

}  // namespace corvantis
