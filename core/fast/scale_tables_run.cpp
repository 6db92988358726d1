// Runs destination rows of a prepared frame of the system's own scalers
// over the tables and the chosen rows: no position arithmetic, no
// allocation.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/bilinear_arithmetic.h"
#include "core/fast/scale_tables.h"

namespace corvantis {

void ScaleTables::RunRows(const uint8_t* in, uint8_t* out, bool flip, int32_t y0, int32_t y1,
                          RowScratch& scratch) const {
  y0 = std::max(y0, 0);
  y1 = std::min(y1, plan_.dstH);
  if (y0 >= y1) return;
  if (scaler_ == TableScaler::kNearest) {
    RunNearest(in, out, flip, y0, y1);
  } else if (scaler_ == TableScaler::kBilinear) {
    RunBilinear(in, out, flip, y0, y1, scratch);
  }
}

void ScaleTables::RunNearest(const uint8_t* in, uint8_t* out, bool flip, int32_t y0,
                             int32_t y1) const {
  const ResizePlan& p = plan_;
  NearestRowTables t;
  t.count = p.dstW;
  t.bytesPerPixel = bytesPerPixel_;
  t.offsets = columnFirst_.data();
  t.gather = gather_.View();
  t.permute = permute_.View();
  t.window = window_.View();
  t.wide = wide_.View();
  const size_t rowBytes = static_cast<size_t>(p.dstW) * static_cast<size_t>(bytesPerPixel_);
  const NearestRowFunction nearest = chosen_.nearest.row;
  const RowCopyFunction copy = chosen_.copy.row;

  uint8_t* base = out;
  ptrdiff_t step = p.outStride;
  if (flip) {
    base = out + static_cast<ptrdiff_t>(p.outHeight - 1) * p.outStride;
    step = -step;
  }
  base += static_cast<ptrdiff_t>(p.dstX) * bytesPerPixel_;
  const uint8_t* previous = nullptr;
  int32_t previousRow = -1;  // a band's first row is always scaled
  for (int32_t i = y0; i < y1; ++i) {
    const int32_t row = rowFirst_[static_cast<size_t>(i)];
    uint8_t* dst = base + (static_cast<ptrdiff_t>(p.dstY) + i) * step;
    if (row == previousRow) {
      // The same source row gives the same destination row.
      copy(dst, previous, rowBytes);
    } else {
      nearest(in + static_cast<ptrdiff_t>(row) * p.inStride, dst, t);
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
  t.lanes16 = lanes16_.empty() ? nullptr : lanes16_.data() + Lanes16Skew();
  t.lanes8 = lanes8_.data();
  t.gather = gather_.View();
  t.permute = permute_.View();
  t.wide = wide_.View();
  return t;
}

// The cache row holding the horizontal blend of source row `row`, made now
// if no cache row holds it; the cache row holding `keep` is not replaced.
const uint8_t* ScaleTables::Blended(const uint8_t* in, int32_t row, int32_t keep,
                                    const AcrossTables& t, RowScratch& scratch) const {
  uint8_t* aligned =
      scratch.cache_.data() + (64 - reinterpret_cast<uintptr_t>(scratch.cache_.data()) % 64) % 64;
  for (int slot = 0; slot < 2; ++slot) {
    if (scratch.cached_[slot] == row) return aligned + static_cast<size_t>(slot) * cacheRowBytes_;
  }
  const int slot = scratch.cached_[0] == keep ? 1 : 0;
  uint8_t* cache = aligned + static_cast<size_t>(slot) * cacheRowBytes_;
  const uint8_t* source = in + static_cast<ptrdiff_t>(row) * plan_.inStride;
  chosen_.across.row(source, cache, t);
  if (acrossRepairs_) {
    const bool four = bytesPerPixel_ == 4;
    for (int32_t j : repairs_) {
      (four ? Bilinear32AcrossColumns_C : Bilinear24AcrossColumns_C)(source, cache, t, j, j + 1);
    }
  }
  scratch.cached_[slot] = row;
  return cache;
}

// Both source rows of a destination row in one pass, without the cache.
void ScaleTables::RunPairs(const uint8_t* in, uint8_t* out, bool flip, int32_t y0,
                           int32_t y1) const {
  const ResizePlan& p = plan_;
  const bool four = bytesPerPixel_ == 4;
  const int32_t bpp = bytesPerPixel_;
  const size_t start = static_cast<size_t>(pairStart_);
  const DownFunction pairs = chosen_.pairs.row;
  AcrossTables t = AcrossView();
  for (int32_t i = y0; i < y1; ++i) {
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
    // The lines fetched ahead are those of the frame's next row, whatever
    // band it belongs to (a fetch reads nothing into the output).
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
    pairs(row);
  }
}

void ScaleTables::RunBilinear(const uint8_t* in, uint8_t* out, bool flip, int32_t y0, int32_t y1,
                              RowScratch& scratch) const {
  const ResizePlan& p = plan_;
  if (chosen_.pairs.row) {
    RunPairs(in, out, flip, y0, y1);
    return;
  }
  if (scratch.cache_.size() < 2 * static_cast<size_t>(cacheRowBytes_) + 64) return;
  scratch.cached_[0] = scratch.cached_[1] = -1;  // a new band: nothing is blended yet
  const bool four = bytesPerPixel_ == 4;
  const AcrossTables t = AcrossView();
  const DownFunction down = chosen_.down.row, downDoubles = chosen_.downDoubles.row;
  for (int32_t i = y0; i < y1; ++i) {
    const size_t k = static_cast<size_t>(i);
    const int32_t k0 = rowFirst_[k], k1 = rowSecond_[k];
    DownRow row;
    row.row0 = Blended(in, k0, k1, t, scratch);
    row.row1 = Blended(in, k1, k0, t, scratch);
    const int32_t r = flip ? p.outHeight - 1 - (p.dstY + i) : p.dstY + i;
    row.dst = out + static_cast<ptrdiff_t>(r) * p.outStride +
              static_cast<ptrdiff_t>(p.dstX) * bytesPerPixel_;
    row.bytes = p.dstW * bytesPerPixel_;
    row.weight = rowWeight_[k];
    row.fraction = four ? 0.0 : rowFy_[k];
    // A three-byte row whose integer weight is not proven blends in doubles.
    (four || rowProven_[k] ? down : downDoubles)(row);
  }
}

}  // namespace corvantis
