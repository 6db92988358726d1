/*
 * Copies rows between two pitched buffers, as one block when the layout allows it and otherwise
 * row by row, stepping backwards through the destination for a flip. CopyRows only supplies memcpy
 * as the byte mover; the block test and the loop are in CopyRowsWith.
 */
#include "core/copy_rows.h"

#include <cstddef>
#include <cstring>

namespace corvantis {
namespace {

void CopyBytes(uint8_t* dst, const uint8_t* src, size_t bytes) { std::memcpy(dst, src, bytes); }

}  // namespace

void CopyRows(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch,
              uint32_t bytesPerRow, int32_t rowCount, bool flip) {
  CopyRowsWith(&CopyBytes, src, srcPitch, dst, dstPitch, bytesPerRow, rowCount, flip);
}

void CopyRowsWith(ByteCopy copy, const uint8_t* src, int32_t srcPitch, uint8_t* dst,
                  int32_t dstPitch, uint32_t bytesPerRow, int32_t rowCount, bool flip) {
  if (rowCount <= 0 || bytesPerRow == 0) return;

  // Rows that are contiguous on both sides and keep their order are one block.
  if (!flip && int64_t{bytesPerRow} == srcPitch && int64_t{bytesPerRow} == dstPitch) {
    copy(dst, src, static_cast<size_t>(rowCount) * bytesPerRow);
    return;
  }

  uint8_t* firstRow = dst;
  std::ptrdiff_t step = dstPitch;
  if (flip) {
    // With 3 rows and a dstPitch of 8, source row 0 lands at offset 16 and the step of -8 brings
    // row 2 to offset 0.
    firstRow = dst + static_cast<std::ptrdiff_t>(rowCount - 1) * dstPitch;
    step = -step;
  }
  for (int32_t k = 0; k < rowCount; ++k) {
    copy(firstRow + k * step, src + static_cast<std::ptrdiff_t>(k) * srcPitch, bytesPerRow);
  }
}

}  // namespace corvantis
