// The engine's copy of one run of bytes (a destination row that repeats the
// row above it, the rows of an identity frame), in the widest registers the
// level has, so that no row waits on the C runtime's copy (the 32-bit one
// under Wine moves 16 bytes per step behind three calls).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/copy_rows.h"
#include "core/fast/cpu_features.h"
#include "core/fast/level_table.h"

namespace corvantis {

// Copies `bytes` bytes; the two runs do not overlap.
using RowCopyFunction = ByteCopy;

// The copy of one level, filled by name in its file.
struct RowCopyKernels {
  RowCopyFunction copy = nullptr;
};

// The C runtime's memcpy at the C level. Null where this build has none.
const RowCopyKernels* RowCopyKernelsC();
const RowCopyKernels* RowCopyKernelsSSE2();
const RowCopyKernels* RowCopyKernelsAVX2();
template <>
const RowCopyKernels* LevelTable<RowCopyKernels>(SimdLevel level);

// The copy of the best level at or below `level` that runs here.
RowCopyFunction RowCopyFor(SimdLevel level);

// CopyRows (core/copy_rows.h) with the copy of `level`: the same contract
// and the same bytes, for the transform's identity frames.
void CopyRowsAt(SimdLevel level, const uint8_t* src, int32_t srcPitch, uint8_t* dst,
                int32_t dstPitch, uint32_t bytesPerRow, int32_t rowCount, bool flip);

// The instruction-set copies themselves, for the rows of the same set that
// copy a run (compiled only where the build has the set).
void RowCopy_SSE2(uint8_t* dst, const uint8_t* src, size_t bytes);
void RowCopy_AVX2(uint8_t* dst, const uint8_t* src, size_t bytes);

}  // namespace corvantis
