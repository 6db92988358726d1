// Which table serves each level, for every kind of row: the one map from a
// level to its tables that the picker reads.
#include "core/fast/level_table.h"

#include "core/fast/resample_rows.h"
#include "core/fast/row_copy.h"
#include "core/fast/scale_kernels.h"

namespace corvantis {

template <>
const LevelKernels* LevelTable<LevelKernels>(SimdLevel level) {
  switch (level) {
    case SimdLevel::kC:
      return KernelsC();
    case SimdLevel::kSSE2:
      return KernelsSSE2();
    case SimdLevel::kSSSE3:
      return KernelsSSSE3();
    case SimdLevel::kAVX2:
      return KernelsAVX2();
  }
  return nullptr;
}

template <>
const ResampleKernels* LevelTable<ResampleKernels>(SimdLevel level) {
  switch (level) {
    case SimdLevel::kC:
      return ResampleKernelsC();
    case SimdLevel::kSSE2:
      return ResampleKernelsSSE2();
    case SimdLevel::kSSSE3:
      return ResampleKernelsSSSE3();
    case SimdLevel::kAVX2:
      return ResampleKernelsAVX2();
  }
  return nullptr;
}

// SSSE3 adds nothing to a copy: the SSE2 one serves that level.
template <>
const RowCopyKernels* LevelTable<RowCopyKernels>(SimdLevel level) {
  switch (level) {
    case SimdLevel::kC:
      return RowCopyKernelsC();
    case SimdLevel::kSSE2:
      return RowCopyKernelsSSE2();
    case SimdLevel::kSSSE3:
      return nullptr;
    case SimdLevel::kAVX2:
      return RowCopyKernelsAVX2();
  }
  return nullptr;
}

}  // namespace corvantis
