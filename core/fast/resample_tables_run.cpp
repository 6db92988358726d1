// Runs destination rows of a prepared frame of the resampling filters: the
// two passes (or the exact 2:1 area rows) over the prepared taps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/fast/resample_tables.h"

namespace corvantis {

// Produces destination rows y0 to y1 - 1, clamped to the plan, from tables that Prepare has
// filled. A row is a copy of the one before it, a single 2:1 box pass, or two passes: down blends
// source rows into the intermediate row, then across blends that into the output. The tables are
// only read; row pointers and intermediate values live in the caller's scratch, so bands running
// at the same time each need their own.
void ResampleTables::RunRows(const uint8_t* in, uint8_t* out, bool flip, int32_t y0, int32_t y1,
                             ResampleScratch& scratch) const {
  const ResizePlan& p = plan_;
  y0 = std::max(y0, 0);
  y1 = std::min(y1, p.dstH);
  if (method_ < 0 || y0 >= y1 || scratch.rowPointers_.size() < static_cast<size_t>(rows_.stride) ||
      scratch.mid_.empty()) {
    return;
  }
  const int32_t bpp = bytesPerPixel_;
  int16_t* mid = scratch.mid_.data() + scratch.midOffset_;
  // Prepare subtracted columns_.lowest from every column's first tap, so the source pointers must
  // start at that column too: with lowest 10 and 4 bytes per pixel, 40 bytes into the row.
  const ptrdiff_t columnByte = static_cast<ptrdiff_t>(columns_.lowest) * bpp;
  DownPass down;
  down.rows = scratch.rowPointers_.data();
  down.bytes = (columns_.end - columns_.lowest) * bpp;
  down.mid = mid;
  AcrossPass across;
  across.count = p.dstW;
  across.stride = columns_.stride;
  across.first = columns_.first.data();
  across.weights = columns_.weights.data();
  across.pairs = pairs_.empty() ? nullptr : pairs_.data();
  const ResampleDownFunction downRow = chosen_.down.row, narrowRow = chosen_.downNarrow.row;
  const ResampleAcrossFunction acrossRow = chosen_.across.row;
  const ResampleBoxFunction boxRow = chosen_.box.row;
  const uint8_t** rowPointers = scratch.rowPointers_.data();
  const size_t rowBytes = static_cast<size_t>(p.dstW) * static_cast<size_t>(bpp);
  uint8_t* previous = nullptr;
  for (int32_t i = y0; i < y1; ++i) {
    // Flipping mirrors only the output position, not the taps: with outHeight 100 and dstY 10, row
    // 0 lands on 89 instead of 10.
    const int32_t r = flip ? p.outHeight - 1 - (p.dstY + i) : p.dstY + i;
    uint8_t* dst = out + static_cast<ptrdiff_t>(r) * p.outStride + static_cast<ptrdiff_t>(p.dstX) * bpp;
    const uint8_t kind = rowKinds_[static_cast<size_t>(i)];
    if (kind == kRepeatRow && previous) {
      // The same taps and weights as the row before: the same bytes (rows
      // of a hostile pitch may overlap). A band's first row is computed.
      std::memmove(dst, previous, rowBytes);
      previous = dst;
      continue;
    }
    previous = dst;
    if (boxRow) {
      BoxPass box;
      box.row0 = in + static_cast<ptrdiff_t>(rows_.first[static_cast<size_t>(i)]) * p.inStride +
                 columnByte + static_cast<ptrdiff_t>(columns_.first[0]) * bpp;
      box.row1 = box.row0 + p.inStride;
      box.dst = dst;
      box.count = p.dstW;
      // Bytes left in the source row from row0 on: inWidth 100, lowest 10, first 0 and 4 bytes per
      // pixel give 360.
      box.sourceBytes = (p.inWidth - columns_.lowest - columns_.first[0]) * bpp;
      boxRow(box);
      continue;
    }
    const int32_t first = rows_.first[static_cast<size_t>(i)];
    const int32_t taps = rows_.used[static_cast<size_t>(i)];
    for (int32_t k = 0; k < taps; ++k) {
      rowPointers[k] = in + static_cast<ptrdiff_t>(first + k) * p.inStride + columnByte;
    }
    down.weights = rows_.WeightsOf(i);
    down.taps = taps;
    (kind == kNarrowRow ? narrowRow : downRow)(down);
    acrossRow(mid, dst, across);
  }
}

// Scales a whole frame at the C level with tables that last for this one call; if Prepare refuses
// the plan, the output stays untouched.
void ScaleResample(ScaleMethod method, int32_t bytesPerPixel, const uint8_t* in, uint8_t* out,
                   const ResizePlan& plan, bool flip) {
  if (!in || !out) return;
  ResampleTables tables;
  if (tables.Prepare(method, bytesPerPixel, plan, SimdLevel::kC)) tables.Run(in, out, flip);
}

}  // namespace corvantis
