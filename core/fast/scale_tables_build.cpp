// Builds the tables of the system's own scalers over one plan: the columns
// and rows, the programs the chosen rows read, their lanes and row cache.
#include "core/fast/scale_tables.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/scale_bilinear_rows.h"
#include "core/trunc_weight.h"

namespace corvantis {
namespace {

// Windows per chunk that the gather programs may use. More windows mean a
// stronger reduction; beyond these the SSE2 and C rows serve the plan. The
// bilinear programs are held to fewer to keep the tables inside their
// budget (two shuffles per window).
constexpr int32_t kNearestWindows = 4;
constexpr int32_t kBilinearWindows = 3;

// The tables of one preparation stay under this many bytes per destination
// column plus as many per destination row.
constexpr size_t kBudgetPerColumn = 64;
constexpr size_t kBudgetPerRow = 64;

template <typename T>
void Free(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

// The SSE2 rows read the column offsets in groups of four.
int32_t PaddedColumns(int32_t count) { return (count + 3) & ~3; }

// Destination rows must not overlap (the nearest scaler copies a row it
// wrote to the next one that takes the same source row), and every size the
// rows compute must fit 32 bits.
bool RowsFit(const ResizePlan& p, int32_t bytesPerPixel) {
  return p.dstW > 0 && p.dstH > 0 && p.inWidth > 0 && p.inHeight > 0 && p.dstX >= 0 &&
         p.outStride > 0 && int64_t{bytesPerPixel} * (int64_t{p.dstX} + p.dstW) <= p.outStride &&
         int64_t{bytesPerPixel} * p.inWidth <= INT32_MAX - 64;
}

// Whether a row of `member` at `level` or below may read a program: the
// `flag` of a table that has the member counts, not that of a table whose
// member is null (the level below serves that member, with its own flag).
template <typename Member>
bool MayRead(SimdLevel level, bool LevelKernels::*flag, Member LevelKernels::*member) {
  return Pick(level, flag, [member](const LevelKernels& k) { return k.*member != nullptr; }).row;
}

}  // namespace

bool ScaleTables::Prepare(TableScaler scaler, int32_t bytesPerPixel, const ResizePlan& plan,
                          SimdLevel level) {
  Release();
  if (scaler == TableScaler::kBilinear) bytesPerPixel = bytesPerPixel == 4 ? 4 : 3;
  if (scaler == TableScaler::kNone || (bytesPerPixel != 3 && bytesPerPixel != 4) ||
      !RowsFit(plan, bytesPerPixel)) {
    return false;
  }
  scaler_ = scaler;
  bytesPerPixel_ = bytesPerPixel;
  plan_ = plan;
  const size_t budget = kBudgetPerColumn * static_cast<size_t>(plan.dstW) +
                        kBudgetPerRow * static_cast<size_t>(plan.dstH);
  // Allocation failures stay inside: the caller falls back to the reference.
  try {
    const bool built = scaler == TableScaler::kNearest ? BuildNearest() : BuildBilinear();
    if (!built) {
      Release();
      return false;
    }
    BuildPrograms(level);
    ChooseRows(level);
    BuildLanes();
    if (Bytes() >= budget &&
        (gather_.built() || permute_.built() || window_.built() || wide_.built())) {
      // Too large a program for so small a frame: the rows below serve it.
      gather_.Release();
      permute_.Release();
      window_.Release();
      wide_.Release();
      ChooseRows(level);
      BuildLanes();
    }
    if (Bytes() >= budget) {
      Release();
      return false;
    }
  } catch (const std::bad_alloc&) {
    Release();
    return false;
  }
  return true;
}

// The programs that the rows at `level` or below may read. Where the row of
// one level cannot have its program (a span too wide for it), the level
// below serves with its own.
void ScaleTables::BuildPrograms(SimdLevel level) {
  const ResizePlan& plan = plan_;
  const int32_t bytesPerPixel = bytesPerPixel_;
  const bool nearest = scaler_ == TableScaler::kNearest;
  const bool four = bytesPerPixel == 4;
  NearestRowFunction LevelKernels::*const nearestRow =
      four ? &LevelKernels::nearest32 : &LevelKernels::nearest24;
  AcrossFunction LevelKernels::*const acrossRow =
      four ? &LevelKernels::across32 : &LevelKernels::across24;
  // The repair columns stay out of the programs (they would only widen the
  // windows of their chunks).
  std::vector<uint8_t> skip;
  if (!nearest) {
    skip.assign(static_cast<size_t>(plan.dstW), 0);
    for (int32_t j : repairs_) skip[static_cast<size_t>(j)] = 1;
  }
  const int32_t* second = nearest ? nullptr : columnSecond_.data();
  const uint8_t* skipped = nearest ? nullptr : skip.data();
  // One wide window serves every chunk whose bytes lie within 128: the rows
  // that read it read no other program.
  if (!four && (nearest ? Pick(level, &LevelKernels::wideWindow24).row != nullptr
                        : MayRead(level, &LevelKernels::acrossWide, acrossRow))) {
    wide_.Build(plan.dstW, bytesPerPixel, columnFirst_.data(), second, skipped,
                bytesPerPixel * plan.inWidth);
    if (wide_.built()) return;
  }
  if (!(nearest ? MayRead(level, &LevelKernels::nearestGathers, nearestRow)
                : MayRead(level, &LevelKernels::acrossGathers, acrossRow))) {
    return;
  }
  if (four && (nearest ? MayRead(level, &LevelKernels::permutes, nearestRow)
                       : MayRead(level, &LevelKernels::permutes, acrossRow))) {
    permute_.Build(plan.dstW, columnFirst_.data(), second, skipped, plan.inWidth);
  }
  if (!permute_.built()) {
    gather_.Build(plan.dstW, bytesPerPixel, columnFirst_.data(), second, skipped,
                  bytesPerPixel * plan.inWidth, nearest ? kNearestWindows : kBilinearWindows);
  }
  // Where a chunk needs more than one 16-byte window, one 32-byte window
  // serves it with half the loads.
  if (nearest && bytesPerPixel == 3 && Pick(level, &LevelKernels::window24).row &&
      (!gather_.built() || gather_.View().windows > 1)) {
    window_.Build(plan.dstW, bytesPerPixel, columnFirst_.data(), bytesPerPixel * plan.inWidth);
  }
}

bool ScaleTables::BuildNearest() {
  const ResizePlan& p = plan_;
  // The running sums of the reference scaler: the column sum restarts at
  // srcX on every row, so one table serves all rows; the row sum starts at
  // 0 and srcY is added for every row.
  columnFirst_.assign(static_cast<size_t>(PaddedColumns(p.dstW)), 0);
  double x = static_cast<double>(p.srcX);
  for (int32_t j = 0; j < p.dstW; ++j) {
    if (!(x >= 0.0 && x < static_cast<double>(p.inWidth))) return false;
    columnFirst_[static_cast<size_t>(j)] = bytesPerPixel_ * static_cast<int32_t>(x);
    x += p.xStep;
  }
  rowFirst_.assign(static_cast<size_t>(p.dstH), 0);
  const double originY = static_cast<double>(p.srcY);
  double y = 0.0;
  for (int32_t i = 0; i < p.dstH; ++i) {
    const double position = originY + y;
    if (!(position >= 0.0 && position < static_cast<double>(p.inHeight))) return false;
    rowFirst_[static_cast<size_t>(i)] = static_cast<int32_t>(position);
    y += p.yStep;
  }
  return true;
}

bool ScaleTables::BuildBilinear() {
  const ResizePlan& p = plan_;
  if (!BilinearPlanRuns(p)) return false;
  const bool four = bytesPerPixel_ == 4;
  const size_t columns = static_cast<size_t>(PaddedColumns(p.dstW));
  columnFirst_.assign(columns, 0);
  columnSecond_.assign(columns, 0);
  if (four) {
    columnWx_.assign(static_cast<size_t>(p.dstW), 0);
  } else {
    columnFx_.assign(static_cast<size_t>(p.dstW), 0.0);
    columnMx_.assign(static_cast<size_t>(p.dstW), 0);
  }
  const double originX = static_cast<double>(p.srcX);
  for (int32_t j = 0; j < p.dstW; ++j) {
    const size_t k = static_cast<size_t>(j);
    const BilinearTap tap = TapAt(j, p.xStep, originX, p.inWidth);
    if (tap.fraction < 0.0) return false;  // left of -0.5: the SIMD weights are unsigned
    columnFirst_[k] = bytesPerPixel_ * tap.first;
    columnSecond_[k] = bytesPerPixel_ * tap.second;
    if (four) {
      columnWx_[k] = Weight255(tap.fraction);
    } else {
      columnFx_[k] = tap.fraction;
      if (!ProveIntegerWeight(tap.fraction, &columnMx_[k])) {
        ++unprovenColumns_;
        repairs_.push_back(j);
        continue;
      }
    }
    if (tap.second != tap.first + 1) repairs_.push_back(j);
  }
  repairs_.shrink_to_fit();

  const size_t rows = static_cast<size_t>(p.dstH);
  rowFirst_.assign(rows, 0);
  rowSecond_.assign(rows, 0);
  rowWeight_.assign(rows, 0);
  if (!four) {
    rowFy_.assign(rows, 0.0);
    rowProven_.assign(rows, 0);
  }
  const double originY = static_cast<double>(p.srcY);
  for (int32_t i = 0; i < p.dstH; ++i) {
    const size_t k = static_cast<size_t>(i);
    const BilinearTap tap = TapAt(i, p.yStep, originY, p.inHeight);
    if (tap.fraction < 0.0) return false;  // as for the columns
    rowFirst_[k] = tap.first;
    rowSecond_[k] = tap.second;
    if (four) {
      rowWeight_[k] = Weight255(tap.fraction);
    } else {
      rowFy_[k] = tap.fraction;
      uint16_t m = 0;
      rowProven_[k] = ProveIntegerWeight(tap.fraction, &m) ? 1 : 0;
      rowWeight_[k] = m;
    }
  }

  const int64_t rowBytes = int64_t{p.dstW} * bytesPerPixel_;
  cacheRowBytes_ = static_cast<int32_t>((rowBytes + 31) & ~int64_t{31});
  SizeScratch(scratch_);
  return true;
}

// Two cache rows, with slack for a 64-byte aligned start: the heap may hand
// out 8-byte aligned blocks, and the rows load the cache in 32-byte pieces.
// Nearest needs none.
void ScaleTables::SizeScratch(RowScratch& scratch) const {
  if (cacheRowBytes_ > 0) {
    scratch.cache_.assign(2 * static_cast<size_t>(cacheRowBytes_) + 64, 0);
  } else {
    Free(scratch.cache_);
  }
  scratch.cached_[0] = scratch.cached_[1] = -1;
}

bool ScaleTables::PrepareScratch(RowScratch& scratch) const {
  try {
    SizeScratch(scratch);
  } catch (const std::bad_alloc&) {
    Free(scratch.cache_);
    return false;
  }
  return true;
}

// The per-byte weights of the chosen across row.
void ScaleTables::BuildLanes() {
  Free(lanes16_);
  Free(lanes8_);
  if (scaler_ != TableScaler::kBilinear) return;
  const bool four = bytesPerPixel_ == 4;
  // The programs are kept only when the across row reads them.
  const bool gathering = gather_.built();
  const bool wants16 = four ? LevelTable<LevelKernels>(chosen_.across.level)->across32Lanes16
                            : gathering || wide_.built();
  const bool wants8 = four && (gathering || permute_.built());
  // The registers whose unpacks take the weights: the wide rows' 64 bytes
  // (whose last one may pass the padded cache row), the others' 32.
  const int32_t registerBytes = wide_.built() ? kWideChunkBytes : 2 * kChunkBytes;
  const size_t bytes = static_cast<size_t>(cacheRowBytes_ + registerBytes - 1) /
                       static_cast<size_t>(registerBytes) * static_cast<size_t>(registerBytes);
  const int32_t rowBytes = plan_.dstW * bytesPerPixel_;
  if (wants16) {
    // Room for the start at a 64-byte boundary (the heap aligns to 2 bytes
    // at least).
    lanes16_.assign(bytes + 64 / sizeof(uint16_t), 0);
    const size_t skew = Lanes16Skew();
    for (int32_t p = 0; p < rowBytes; ++p) {
      const int32_t k = p / registerBytes, c = p % registerBytes / kChunkBytes, b = p % kChunkBytes;
      const size_t index = static_cast<size_t>(registerBytes) * static_cast<size_t>(k) +
                           static_cast<size_t>(b >= 8 ? registerBytes / 2 : 0) + 8 * c + b % 8;
      const size_t j = static_cast<size_t>(p / bytesPerPixel_);
      lanes16_[skew + index] = four ? static_cast<uint16_t>(columnWx_[j]) : columnMx_[j];
    }
  }
  if (wants8) {
    lanes8_.assign(bytes, 0);
    for (int32_t p = 0; p < rowBytes; p += 2) {
      lanes8_[static_cast<size_t>(p)] = static_cast<uint8_t>(columnWx_[static_cast<size_t>(p / 4)]);
    }
  }
}

void ScaleTables::Release() {
  scaler_ = TableScaler::kNone;
  bytesPerPixel_ = 0;
  plan_ = ResizePlan{};
  chosen_ = ChosenRows{};
  acrossRepairs_ = false;
  pairStart_ = 0;
  streamPairs_ = false;
  unprovenColumns_ = 0;
  Free(columnFirst_);
  Free(columnSecond_);
  Free(columnWx_);
  Free(columnFx_);
  Free(columnMx_);
  Free(repairs_);
  Free(lanes16_);
  Free(lanes8_);
  gather_.Release();
  permute_.Release();
  window_.Release();
  wide_.Release();
  Free(rowFirst_);
  Free(rowSecond_);
  Free(rowWeight_);
  Free(rowFy_);
  Free(rowProven_);
  Free(scratch_.cache_);
  scratch_.cached_[0] = scratch_.cached_[1] = -1;
  cacheRowBytes_ = 0;
}

bool ScaleTables::Serves(TableScaler scaler, int32_t bytesPerPixel,
                         const ResizePlan& plan) const {
  if (scaler == TableScaler::kBilinear) bytesPerPixel = bytesPerPixel == 4 ? 4 : 3;
  return scaler_ != TableScaler::kNone && scaler == scaler_ &&
         bytesPerPixel == bytesPerPixel_ && plan == plan_;
}

size_t ScaleTables::Bytes() const {
  return columnFirst_.capacity() * sizeof(int32_t) + columnSecond_.capacity() * sizeof(int32_t) +
         columnWx_.capacity() * sizeof(int32_t) + columnFx_.capacity() * sizeof(double) +
         columnMx_.capacity() * sizeof(uint16_t) + repairs_.capacity() * sizeof(int32_t) +
         lanes16_.capacity() * sizeof(uint16_t) + lanes8_.capacity() + gather_.Bytes() + permute_.Bytes() +
         window_.Bytes() + wide_.Bytes() +
         rowFirst_.capacity() * sizeof(int32_t) + rowSecond_.capacity() * sizeof(int32_t) +
         rowWeight_.capacity() * sizeof(int32_t) + rowFy_.capacity() * sizeof(double) +
         rowProven_.capacity() + scratch_.Bytes();
}

size_t ScaleTables::unprovenRows() const {
  size_t n = 0;
  for (uint8_t proven : rowProven_) n += proven ? 0 : 1;
  return n;
}

}  // namespace corvantis
