// Picks the copy of the best level that runs, and runs it over frame rows.
#include "core/fast/row_copy.h"

#include <cstddef>
#include <cstring>

namespace corvantis {
namespace {

void CopyC(uint8_t* dst, const uint8_t* src, size_t bytes) {
  if (bytes > 0) std::memcpy(dst, src, bytes);
}

}  // namespace

RowCopyFunction RowCopyFor(SimdLevel level) {
  if (level == SimdLevel::kAVX2 && SimdLevelRuns(SimdLevel::kAVX2) && RowCopyAVX2()) {
    return RowCopyAVX2();
  }
  if (level != SimdLevel::kC && SimdLevelRuns(SimdLevel::kSSE2) && RowCopySSE2()) {
    return RowCopySSE2();
  }
  return &CopyC;
}

void CopyRowsAt(SimdLevel level, const uint8_t* src, int32_t srcPitch, uint8_t* dst,
                int32_t dstPitch, uint32_t bytesPerRow, int32_t rowCount, bool flip) {
  CopyRowsWith(RowCopyFor(level), src, srcPitch, dst, dstPitch, bytesPerRow, rowCount, flip);
}

}  // namespace corvantis
