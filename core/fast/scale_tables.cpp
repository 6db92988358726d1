#include "core/fast/scale_tables.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/bilinear_arithmetic.h"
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

// A frame whose pair rows read more than this passes through the last-level
// cache (the largest desktop ones hold 32 MiB or so) and leaves little of
// its output there: those rows write their output around the caches, which
// spares the memory the read of every destination line before its write.
constexpr int64_t kStreamingBytes = int64_t{16} << 20;

template <typename T>
void Free(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

// The SSE2 rows read the column offsets in groups of four.
int32_t PaddedColumns(int32_t count) { return (count + 3) & ~3; }

bool SamePlan(const ResizePlan& a, const ResizePlan& b) {
  return a.srcX == b.srcX && a.srcY == b.srcY && a.srcW == b.srcW && a.srcH == b.srcH &&
         a.dstX == b.dstX && a.dstY == b.dstY && a.dstW == b.dstW && a.dstH == b.dstH &&
         a.xStep == b.xStep && a.yStep == b.yStep && a.outHeight == b.outHeight &&
         a.inHeight == b.inHeight && a.inWidth == b.inWidth && a.outStride == b.outStride &&
         a.inStride == b.inStride;
}

// Destination rows must not overlap (the nearest scaler copies a row it
// wrote to the next one that takes the same source row), and every size the
// rows compute must fit 32 bits.
bool RowsFit(const ResizePlan& p, int32_t bytesPerPixel) {
  return p.dstW > 0 && p.dstH > 0 && p.inWidth > 0 && p.inHeight > 0 && p.dstX >= 0 &&
         p.outStride > 0 && int64_t{bytesPerPixel} * (int64_t{p.dstX} + p.dstW) <= p.outStride &&
         int64_t{bytesPerPixel} * p.inWidth <= INT32_MAX - 64;
}

const LevelKernels* KernelsOf(SimdLevel level) {
  switch (level) {
    case SimdLevel::kC:
      return KernelsC();
    case SimdLevel::kSSE2:
      return KernelsSSE2();
    case SimdLevel::kSSSE3:
      return KernelsSSSE3();
    case SimdLevel::kAVX2:
      return KernelsAVX2();
  }
  return nullptr;
}

// The best row of one kind at `level` or below: the first level that has
// it and, if it needs the gather program, has one.
template <typename Row>
struct Pick {
  Row row;
  bool gathers;
  bool permutes;
};

// `fourBytes`: the row is a four-byte one, which a set may build on the
// permute program instead of the gather program.
template <typename Row>
Pick<Row> Best(SimdLevel level, Row LevelKernels::*member, bool LevelKernels::*gathers,
               bool fourBytes, bool gatherBuilt, bool permuteBuilt) {
  for (int l = static_cast<int>(level); l > static_cast<int>(SimdLevel::kC); --l) {
    const SimdLevel candidate = static_cast<SimdLevel>(l);
    const LevelKernels* k = KernelsOf(candidate);
    if (!k || !SimdLevelRuns(candidate) || !(k->*member)) continue;
    const bool permutes = fourBytes && k->permutes;
    const bool needs = !permutes && gathers && k->*gathers;
    if ((needs && !gatherBuilt) || (permutes && !permuteBuilt)) continue;
    return {k->*member, needs, permutes};
  }
  return {KernelsC()->*member, false, false};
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
    if (SimdLevelRuns(SimdLevel::kSSSE3) && static_cast<int>(level) >= static_cast<int>(SimdLevel::kSSSE3)) {
      const bool nearest = scaler == TableScaler::kNearest;
      // The repair columns stay out of the program (they would only widen
      // the windows of their chunks).
      std::vector<uint8_t> skip;
      if (!nearest) {
        skip.assign(static_cast<size_t>(plan.dstW), 0);
        for (int32_t j : repairs_) skip[static_cast<size_t>(j)] = 1;
      }
      const int32_t* second = nearest ? nullptr : columnSecond_.data();
      const uint8_t* skipped = nearest ? nullptr : skip.data();
      if (bytesPerPixel == 4 && SimdLevelRuns(SimdLevel::kAVX2) && level == SimdLevel::kAVX2) {
        permute_.Build(plan.dstW, columnFirst_.data(), second, skipped, plan.inWidth);
      }
      if (!permute_.built()) {
        gather_.Build(plan.dstW, bytesPerPixel, columnFirst_.data(), second, skipped,
                      bytesPerPixel * plan.inWidth, nearest ? kNearestWindows : kBilinearWindows);
      }
      // Where a chunk needs more than one 16-byte window, one 32-byte window
      // serves it with half the loads.
      if (nearest && bytesPerPixel == 3 && level == SimdLevel::kAVX2 &&
          SimdLevelRuns(SimdLevel::kAVX2) && Window24AVX2() &&
          (!gather_.built() || gather_.View().windows > 1)) {
        window_.Build(plan.dstW, bytesPerPixel, columnFirst_.data(), bytesPerPixel * plan.inWidth);
      }
    }
    ChooseRows(level);
    BuildLanes();
    if (Bytes() >= budget && (gather_.built() || permute_.built() || window_.built())) {
      // Too large a program for so small a frame: the rows below serve it.
      gather_.Release();
      permute_.Release();
      window_.Release();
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
  // Slack for a 64-byte aligned start: the heap may hand out 8-byte aligned
  // blocks, and the rows load the cache in 32-byte pieces.
  cache_.assign(2 * static_cast<size_t>(cacheRowBytes_) + 64, 0);
  return true;
}

void ScaleTables::ChooseRows(SimdLevel level) {
  const bool gatherBuilt = gather_.built(), permuteBuilt = permute_.built();
  const bool four = bytesPerPixel_ == 4;
  chosen_ = ChosenRows{};
  streamPairs_ = false;
  bool gathering = false, permuting = false;
  if (scaler_ == TableScaler::kNearest) {
    const auto pick = Best(level, four ? &LevelKernels::nearest32 : &LevelKernels::nearest24,
                           &LevelKernels::nearestGathers, four, gatherBuilt, permuteBuilt);
    chosen_.nearest = pick.row;
    chosen_.copy = RowCopyFor(level);
    gathering = pick.gathers;
    permuting = pick.permutes;
    const bool avx2 = level == SimdLevel::kAVX2 && SimdLevelRuns(SimdLevel::kAVX2);
    if (avx2 && EvenPlan()) {
      chosen_.nearest = four ? EvenPixels32AVX2() : EvenPixels24AVX2();
      gathering = permuting = false;
    } else if (avx2 && window_.built()) {
      chosen_.nearest = Window24AVX2();
      gathering = permuting = false;
    }
    if (chosen_.nearest != Window24AVX2()) window_.Release();
  } else {
    const auto across = Best(level, four ? &LevelKernels::across32 : &LevelKernels::across24,
                             &LevelKernels::acrossGathers, four, gatherBuilt, permuteBuilt);
    chosen_.across = across.row;
    gathering = across.gathers;
    permuting = across.permutes;
    chosen_.down = Best(level, four ? &LevelKernels::down32 : &LevelKernels::down24,
                        static_cast<bool LevelKernels::*>(nullptr), false, false, false)
                       .row;
    if (!four) {
      chosen_.downDoubles = Best(level, &LevelKernels::down24Doubles,
                                 static_cast<bool LevelKernels::*>(nullptr), false, false, false)
                                .row;
    }
    acrossRepairs_ = across.gathers || across.permutes;
    // Below AVX2 the cached rows serve the pair plans.
    if (level == SimdLevel::kAVX2 && SimdLevelRuns(SimdLevel::kAVX2) && PairPlan()) {
      chosen_.pairs = four ? Pairs32AVX2() : Pairs24AVX2();
      // Two source rows of two pixels for every destination pixel.
      const int64_t readBytes = int64_t{4} * bytesPerPixel_ * plan_.dstW * plan_.dstH;
      streamPairs_ = four && readBytes > kStreamingBytes;
    }
  }
  // A program that no chosen row reads is not kept.
  if (scaler_ != TableScaler::kNearest) window_.Release();
  if (!gathering) gather_.Release();
  if (!permuting) permute_.Release();
}

// The per-byte weights of the chosen across row.
void ScaleTables::BuildLanes() {
  Free(lanes16_);
  Free(lanes8_);
  if (scaler_ != TableScaler::kBilinear) return;
  const bool four = bytesPerPixel_ == 4;
  const LevelKernels* sse2 = KernelsSSE2();
  // The programs are kept only when the across row reads them.
  const bool gathering = gather_.built();
  const bool wants16 = four ? (sse2 && chosen_.across == sse2->across32) : gathering;
  const bool wants8 = four && (gathering || permute_.built());
  const size_t bytes = static_cast<size_t>(cacheRowBytes_);
  const int32_t rowBytes = plan_.dstW * bytesPerPixel_;
  if (wants16) {
    lanes16_.assign(bytes, 0);
    for (int32_t p = 0; p < rowBytes; ++p) {
      const int32_t c = p / kChunkBytes, b = p % kChunkBytes;
      const size_t index = 32 * static_cast<size_t>(c >> 1) + (b >= 8 ? 16 : 0) + 8 * (c & 1) + b % 8;
      const size_t j = static_cast<size_t>(p / bytesPerPixel_);
      lanes16_[index] = four ? static_cast<uint16_t>(columnWx_[j]) : columnMx_[j];
    }
  }
  if (wants8) {
    lanes8_.assign(bytes, 0);
    for (int32_t p = 0; p < rowBytes; p += 2) {
      lanes8_[static_cast<size_t>(p)] = static_cast<uint8_t>(columnWx_[static_cast<size_t>(p / 4)]);
    }
  }
}

// The plans of EvenPixels32AVX2 and EvenPixels24AVX2 (one block of 8 or of
// 16 pixels at least).
bool ScaleTables::EvenPlan() const {
  const ResizePlan& p = plan_;
  const int32_t bpp = bytesPerPixel_;
  if (p.dstW < (bpp == 4 ? 8 : 16) ||
      int64_t{columnFirst_[0]} + int64_t{2} * bpp * p.dstW > int64_t{bpp} * p.inWidth) {
    return false;
  }
  for (int32_t j = 0; j < p.dstW; ++j) {
    if (columnFirst_[static_cast<size_t>(j)] != columnFirst_[0] + 2 * bpp * j) return false;
  }
  return true;
}

// The plans of Pairs32AVX2 and Pairs24AVX2; pairStart_ is 0, or 1 when
// column 0 wraps around (the columns before it blend one at a time).
bool ScaleTables::PairPlan() {
  const ResizePlan& p = plan_;
  const bool four = bytesPerPixel_ == 4;
  const int32_t bpp = bytesPerPixel_;
  // Three bytes: every row's weight proven, so every row blends in integers.
  for (uint8_t proven : rowProven_) {
    if (!proven) return false;
  }
  for (int32_t start = 0; start < 2 && start < p.dstW; ++start) {
    const size_t s = static_cast<size_t>(start);
    bool pairs = p.dstW - start >= (four ? 8 : 16);
    // Three bytes: no column from the start on is left to the reference
    // arithmetic, and all blend with the half weight.
    if (!four && !repairs_.empty() && repairs_.back() >= start) pairs = false;
    for (int32_t j = start; pairs && j < p.dstW; ++j) {
      const size_t k = static_cast<size_t>(j);
      pairs = columnFirst_[k] == columnFirst_[s] + 2 * bpp * (j - start) &&
              columnSecond_[k] == columnFirst_[k] + bpp &&
              (four ? columnWx_[k] == 127 : columnMx_[k] == kHalfWeight);
    }
    if (!pairs) continue;
    for (size_t i = 1; i < static_cast<size_t>(p.dstH); ++i) {
      const int32_t a = rowFirst_[i], b = rowSecond_[i];
      if (a == rowFirst_[i - 1] || a == rowSecond_[i - 1] || b == rowFirst_[i - 1] ||
          b == rowSecond_[i - 1]) {
        return false;
      }
    }
    pairStart_ = start;
    return true;
  }
  return false;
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
  Free(rowFirst_);
  Free(rowSecond_);
  Free(rowWeight_);
  Free(rowFy_);
  Free(rowProven_);
  Free(cache_);
  cacheRowBytes_ = 0;
}

bool ScaleTables::Serves(TableScaler scaler, int32_t bytesPerPixel,
                         const ResizePlan& plan) const {
  if (scaler == TableScaler::kBilinear) bytesPerPixel = bytesPerPixel == 4 ? 4 : 3;
  return scaler_ != TableScaler::kNone && scaler == scaler_ &&
         bytesPerPixel == bytesPerPixel_ && SamePlan(plan, plan_);
}

size_t ScaleTables::Bytes() const {
  return columnFirst_.capacity() * sizeof(int32_t) + columnSecond_.capacity() * sizeof(int32_t) +
         columnWx_.capacity() * sizeof(int32_t) + columnFx_.capacity() * sizeof(double) +
         columnMx_.capacity() * sizeof(uint16_t) + repairs_.capacity() * sizeof(int32_t) +
         lanes16_.capacity() * sizeof(uint16_t) + lanes8_.capacity() + gather_.Bytes() + permute_.Bytes() +
         window_.Bytes() +
         rowFirst_.capacity() * sizeof(int32_t) + rowSecond_.capacity() * sizeof(int32_t) +
         rowWeight_.capacity() * sizeof(int32_t) + rowFy_.capacity() * sizeof(double) +
         rowProven_.capacity() + cache_.capacity();
}

size_t ScaleTables::unprovenRows() const {
  size_t n = 0;
  for (uint8_t proven : rowProven_) n += proven ? 0 : 1;
  return n;
}

void ScaleTables::Run(const uint8_t* in, uint8_t* out, bool flip) {
  if (scaler_ == TableScaler::kNearest) {
    RunNearest(in, out, flip);
  } else if (scaler_ == TableScaler::kBilinear) {
    RunBilinear(in, out, flip);
  }
}

void ScaleTables::RunNearest(const uint8_t* in, uint8_t* out, bool flip) const {
  const ResizePlan& p = plan_;
  NearestRowTables t;
  t.count = p.dstW;
  t.bytesPerPixel = bytesPerPixel_;
  t.offsets = columnFirst_.data();
  t.gather = gather_.View();
  t.permute = permute_.View();
  t.window = window_.View();
  const size_t rowBytes = static_cast<size_t>(p.dstW) * static_cast<size_t>(bytesPerPixel_);

  uint8_t* base = out;
  ptrdiff_t step = p.outStride;
  if (flip) {
    base = out + static_cast<ptrdiff_t>(p.outHeight - 1) * p.outStride;
    step = -step;
  }
  base += static_cast<ptrdiff_t>(p.dstX) * bytesPerPixel_;
  const uint8_t* previous = nullptr;
  int32_t previousRow = -1;
  for (int32_t i = 0; i < p.dstH; ++i) {
    const int32_t row = rowFirst_[static_cast<size_t>(i)];
    uint8_t* dst = base + (static_cast<ptrdiff_t>(p.dstY) + i) * step;
    if (row == previousRow) {
      // The same source row gives the same destination row.
      chosen_.copy(dst, previous, rowBytes);
    } else {
      chosen_.nearest(in + static_cast<ptrdiff_t>(row) * p.inStride, dst, t);
    }
    previous = dst;
    previousRow = row;
  }
}

AcrossTables ScaleTables::AcrossView() const {
  AcrossTables t;
  t.count = plan_.dstW;
  t.bytesPerPixel = bytesPerPixel_;
  t.first = columnFirst_.data();
  t.second = columnSecond_.data();
  t.wx = columnWx_.data();
  t.fx = columnFx_.data();
  t.mx = columnMx_.data();
  t.lanes16 = lanes16_.data();
  t.lanes8 = lanes8_.data();
  t.gather = gather_.View();
  t.permute = permute_.View();
  return t;
}

// The cache row holding the horizontal blend of source row `row`, made now
// if no cache row holds it; the cache row holding `keep` is not replaced.
const uint8_t* ScaleTables::Blended(const uint8_t* in, int32_t row, int32_t keep,
                                    const AcrossTables& t) {
  uint8_t* aligned =
      cache_.data() + (64 - reinterpret_cast<uintptr_t>(cache_.data()) % 64) % 64;
  for (int slot = 0; slot < 2; ++slot) {
    if (cached_[slot] == row) return aligned + static_cast<size_t>(slot) * cacheRowBytes_;
  }
  const int slot = cached_[0] == keep ? 1 : 0;
  uint8_t* cache = aligned + static_cast<size_t>(slot) * cacheRowBytes_;
  const uint8_t* source = in + static_cast<ptrdiff_t>(row) * plan_.inStride;
  chosen_.across(source, cache, t);
  if (acrossRepairs_) {
    const bool four = bytesPerPixel_ == 4;
    for (int32_t j : repairs_) {
      (four ? Bilinear32AcrossColumns_C : Bilinear24AcrossColumns_C)(source, cache, t, j, j + 1);
    }
  }
  cached_[slot] = row;
  return cache;
}

// Both source rows of a destination row in one pass, without the cache.
void ScaleTables::RunPairs(const uint8_t* in, uint8_t* out, bool flip) const {
  const ResizePlan& p = plan_;
  const bool four = bytesPerPixel_ == 4;
  const int32_t bpp = bytesPerPixel_;
  const size_t start = static_cast<size_t>(pairStart_);
  AcrossTables t = AcrossView();
  for (int32_t i = 0; i < p.dstH; ++i) {
    const size_t k = static_cast<size_t>(i);
    const uint8_t* source0 = in + static_cast<ptrdiff_t>(rowFirst_[k]) * p.inStride;
    const uint8_t* source1 = in + static_cast<ptrdiff_t>(rowSecond_[k]) * p.inStride;
    const int32_t r = flip ? p.outHeight - 1 - (p.dstY + i) : p.dstY + i;
    uint8_t* dst =
        out + static_cast<ptrdiff_t>(r) * p.outStride + static_cast<ptrdiff_t>(p.dstX) * bpp;
    // The columns before the pairs (one that wraps around) one at a time.
    for (size_t j = 0; j < start; ++j) {
      uint8_t h0[4], h1[4];
      t.first = columnFirst_.data() + j;
      t.second = columnSecond_.data() + j;
      if (four) {
        t.wx = columnWx_.data() + j;
        Bilinear32AcrossColumns_C(source0, h0, t, 0, 1);
        Bilinear32AcrossColumns_C(source1, h1, t, 0, 1);
        for (size_t c = 0; c < 4; ++c) {
          dst[4 * j + c] = static_cast<uint8_t>(Blend32Down(h0[c], h1[c], rowWeight_[k]));
        }
      } else {
        t.fx = columnFx_.data() + j;
        Bilinear24AcrossColumns_C(source0, h0, t, 0, 1);
        Bilinear24AcrossColumns_C(source1, h1, t, 0, 1);
        for (size_t c = 0; c < 3; ++c) {
          dst[3 * j + c] = static_cast<uint8_t>(Blend24(h0[c], h1[c], rowFy_[k]));
        }
      }
    }
    const size_t next = i + 1 < p.dstH ? k + 1 : k;
    DownRow row;
    row.row0 = source0 + columnFirst_[start];
    row.row1 = source1 + columnFirst_[start];
    row.ahead0 = in + static_cast<ptrdiff_t>(rowFirst_[next]) * p.inStride + columnFirst_[start];
    row.ahead1 = in + static_cast<ptrdiff_t>(rowSecond_[next]) * p.inStride + columnFirst_[start];
    row.dst = dst + bpp * start;
    row.bytes = bpp * (p.dstW - pairStart_);
    row.weight = rowWeight_[k];
    row.fraction = four ? 0.0 : rowFy_[k];
    row.stream = streamPairs_;
    chosen_.pairs(row);
  }
}

void ScaleTables::RunBilinear(const uint8_t* in, uint8_t* out, bool flip) {
  const ResizePlan& p = plan_;
  if (chosen_.pairs) {
    RunPairs(in, out, flip);
    return;
  }
  cached_[0] = cached_[1] = -1;  // a new frame: nothing is blended yet
  const bool four = bytesPerPixel_ == 4;
  const AcrossTables t = AcrossView();
  for (int32_t i = 0; i < p.dstH; ++i) {
    const size_t k = static_cast<size_t>(i);
    const int32_t k0 = rowFirst_[k], k1 = rowSecond_[k];
    DownRow row;
    row.row0 = Blended(in, k0, k1, t);
    row.row1 = Blended(in, k1, k0, t);
    const int32_t r = flip ? p.outHeight - 1 - (p.dstY + i) : p.dstY + i;
    row.dst = out + static_cast<ptrdiff_t>(r) * p.outStride +
              static_cast<ptrdiff_t>(p.dstX) * bytesPerPixel_;
    row.bytes = p.dstW * bytesPerPixel_;
    row.weight = rowWeight_[k];
    row.fraction = four ? 0.0 : rowFy_[k];
    // A three-byte row whose integer weight is not proven blends in doubles.
    (four || rowProven_[k] ? chosen_.down : chosen_.downDoubles)(row);
  }
}

}  // namespace corvantis
