// Moves a run of rows between two frame buffers with their own pitches,
// optionally in reverse order (the vertical flip for top-down output).
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvantis {

// Copies bytesPerRow bytes of each of rowCount rows. Source row k is read at
// src + k * srcPitch and lands in destination row k, or in row
// rowCount - 1 - k when flip is set. The caller guarantees that bytesPerRow
// is at most either pitch and that both buffers hold their rows; nothing
// else is checked. A row count of zero or less copies nothing.
void CopyRows(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch,
              uint32_t bytesPerRow, int32_t rowCount, bool flip);

// Copies `bytes` bytes between runs that do not overlap.
using ByteCopy = void (*)(uint8_t* dst, const uint8_t* src, size_t bytes);

// CopyRows with its bytes moved by `copy` (the same rows, the same block
// when the rows are contiguous): for copies faster than the C runtime's.
void CopyRowsWith(ByteCopy copy, const uint8_t* src, int32_t srcPitch, uint8_t* dst,
                  int32_t dstPitch, uint32_t bytesPerRow, int32_t rowCount, bool flip);

}  // namespace corvantis
