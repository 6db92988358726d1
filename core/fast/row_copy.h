// The engine's copy of one run of bytes (a destination row that repeats the
// row above it, the rows of an identity frame), in the widest registers the
// level has, so that no row waits on the C runtime's copy (the 32-bit one
// under Wine moves 16 bytes per step behind three calls).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/copy_rows.h"
#include "core/fast/cpu_features.h"

namespace corvantis {

// Copies `bytes` bytes; the two runs do not overlap.
using RowCopyFunction = ByteCopy;

// The copy of the best level at or below `level` that runs here (the C
// runtime's memcpy at the C level).
RowCopyFunction RowCopyFor(SimdLevel level);

// CopyRows (core/copy_rows.h) with the copy of `level`: the same contract
// and the same bytes, for the transform's identity frames.
void CopyRowsAt(SimdLevel level, const uint8_t* src, int32_t srcPitch, uint8_t* dst,
                int32_t dstPitch, uint32_t bytesPerRow, int32_t rowCount, bool flip);

// Each level's copy; null where this build has none.
RowCopyFunction RowCopySSE2();
RowCopyFunction RowCopyAVX2();

}  // namespace corvantis
