// The C level of the row copy, and the copy over frame rows with the copy
// the picker chooses.
#include "core/fast/row_copy.h"

#include <cstddef>
#include <cstring>

#include "core/fast/level_pick.h"

namespace corvantis {
namespace {

void RowCopy_C(uint8_t* dst, const uint8_t* src, size_t bytes) {
  if (bytes > 0) std::memcpy(dst, src, bytes);
}

constexpr RowCopyKernels BuildRowCopyC() {
  RowCopyKernels k;
  k.copy = &RowCopy_C;
  return k;
}

constexpr RowCopyKernels kRowCopyC = BuildRowCopyC();

}  // namespace

const RowCopyKernels* RowCopyKernelsC() { return &kRowCopyC; }

RowCopyFunction RowCopyFor(SimdLevel level) {
  return Pick(level, &RowCopyKernels::copy).row;
}

void CopyRowsAt(SimdLevel level, const uint8_t* src, int32_t srcPitch, uint8_t* dst,
                int32_t dstPitch, uint32_t bytesPerRow, int32_t rowCount, bool flip) {
  CopyRowsWith(RowCopyFor(level), src, srcPitch, dst, dstPitch, bytesPerRow, rowCount, flip);
}

}  // namespace corvantis
