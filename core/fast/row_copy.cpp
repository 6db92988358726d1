// Picks the copy of the best level that runs.
#include "core/fast/row_copy.h"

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

}  // namespace corvantis
