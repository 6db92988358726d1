// Chooses the rows of a preparation of the system's own scalers with the
// picker: the best level's rows that read what was built, and the special
// rows where the plan has their shape.
#include <cstdint>

#include "core/fast/level_pick.h"
#include "core/fast/scale_tables.h"

namespace corvantis {
namespace {

// A frame whose pair rows read more than this passes through the last-level
// cache (the largest desktop ones hold 32 MiB or so) and leaves little of
// its output there: those rows write their output around the caches, which
// spares the memory the read of every destination line before its write.
constexpr int64_t kStreamingBytes = int64_t{16} << 20;

// The programs a row of `k` reads; `gathers` says whether that kind of row
// of k gathers. A four-byte row of a set that permutes reads the permute
// program instead.
struct ProgramsRead {
  bool gather = false;
  bool permute = false;
  bool wide = false;
};

// `wide`: the flag of the rows that read the wide window program (null:
// that kind of row reads none).
ProgramsRead ReadBy(const LevelKernels& k, bool LevelKernels::*gathers, bool LevelKernels::*wide,
                    bool fourBytes) {
  ProgramsRead r;
  r.permute = fourBytes && k.permutes;
  r.wide = !fourBytes && wide && k.*wide;
  r.gather = !r.permute && !r.wide && k.*gathers;
  return r;
}

}  // namespace

void ScaleTables::ChooseRows(SimdLevel level) {
  const bool gatherBuilt = gather_.built(), permuteBuilt = permute_.built();
  const bool wideBuilt = wide_.built();
  const bool four = bytesPerPixel_ == 4;
  chosen_ = ChosenRows{};
  streamPairs_ = false;
  // A level whose row reads a program that was not built declines.
  const bool nearest = scaler_ == TableScaler::kNearest;
  bool LevelKernels::*const gathers =
      nearest ? &LevelKernels::nearestGathers : &LevelKernels::acrossGathers;
  // The nearest rows of the wide window program are a special row of their own.
  bool LevelKernels::*const wide = nearest ? nullptr : &LevelKernels::acrossWide;
  const auto readsBuilt = [&](const LevelKernels& k) {
    const ProgramsRead r = ReadBy(k, gathers, wide, four);
    return (!r.gather || gatherBuilt) && (!r.permute || permuteBuilt) && (!r.wide || wideBuilt);
  };
  ProgramsRead reads;
  if (nearest) {
    chosen_.nearest =
        Pick(level, four ? &LevelKernels::nearest32 : &LevelKernels::nearest24, readsBuilt);
    reads = ReadBy(*LevelTable<LevelKernels>(chosen_.nearest.level), gathers, wide, four);
    chosen_.copy = Pick(level, &RowCopyKernels::copy);
    const Picked<NearestRowFunction> even =
        Pick(level, four ? &LevelKernels::evenPixels32 : &LevelKernels::evenPixels24);
    const Picked<NearestRowFunction> window = Pick(level, &LevelKernels::window24);
    const Picked<NearestRowFunction> wideWindow = Pick(level, &LevelKernels::wideWindow24);
    if (even.row && EvenPlan()) {
      chosen_.nearest = even;
      reads = ProgramsRead{};
    } else if (wideWindow.row && wideBuilt) {
      chosen_.nearest = wideWindow;
      reads = ProgramsRead{};
      reads.wide = true;
    } else if (window.row && window_.built()) {
      chosen_.nearest = window;
      reads = ProgramsRead{};
    }
    if (!window.row || chosen_.nearest.row != window.row) window_.Release();
  } else {
    chosen_.across =
        Pick(level, four ? &LevelKernels::across32 : &LevelKernels::across24, readsBuilt);
    reads = ReadBy(*LevelTable<LevelKernels>(chosen_.across.level), gathers, wide, four);
    chosen_.down = Pick(level, four ? &LevelKernels::down32 : &LevelKernels::down24);
    if (!four) chosen_.downDoubles = Pick(level, &LevelKernels::down24Doubles);
    acrossRepairs_ = reads.gather || reads.permute || reads.wide;
    // Below the level that has them the cached rows serve the pair plans.
    const Picked<DownFunction> pairs =
        Pick(level, four ? &LevelKernels::pairs32 : &LevelKernels::pairs24);
    if (pairs.row && PairPlan()) {
      chosen_.pairs = pairs;
      // Two source rows of two pixels for every destination pixel.
      const int64_t readBytes = int64_t{4} * bytesPerPixel_ * plan_.dstW * plan_.dstH;
      streamPairs_ = four && readBytes > kStreamingBytes;
    }
    window_.Release();
  }
  // A program that no chosen row reads is not kept.
  if (!reads.gather) gather_.Release();
  if (!reads.permute) permute_.Release();
  if (!reads.wide) wide_.Release();
}

// The plans of the rows that take every second pixel (LevelKernels::
// evenPixels32, evenPixels24: one block of 8 or of 16 pixels at least).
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

// The plans of the pair rows (LevelKernels::pairs32, pairs24); pairStart_ is 0, or 1 when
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

}  // namespace corvantis
