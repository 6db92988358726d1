// Which table serves each level, for every kind of row: the one map from a
// level to its tables that the picker reads.
#include "core/fast/level_table.h"

#include "core/fast/resample_rows.h"
#include "core/fast/row_copy.h"
#include "core/fast/scale_kernels.h"

namespace corvantis {
namespace {

// The table of `level` among one kind's five (C, SSE2, SSSE3, AVX2,
// AVX512); a null
// entry is a level that has no table of this kind at all.
template <typename Table>
using TableOfBuild = const Table* (*)();

template <typename Table>
const Table* TableOf(SimdLevel level, const TableOfBuild<Table> (&tables)[5]) {
  const int l = static_cast<int>(level);
  if (l < 0 || l > 4 || !tables[l]) return nullptr;
  return tables[l]();
}

}  // namespace

template <>
const LevelKernels* LevelTable<LevelKernels>(SimdLevel level) {
  static constexpr TableOfBuild<LevelKernels> kTables[5] = {
      &KernelsC, &KernelsSSE2, &KernelsSSSE3, &KernelsAVX2, &KernelsAVX512};
  return TableOf(level, kTables);
}

template <>
const ResampleKernels* LevelTable<ResampleKernels>(SimdLevel level) {
  static constexpr TableOfBuild<ResampleKernels> kTables[5] = {
      &ResampleKernelsC,    &ResampleKernelsSSE2,  &ResampleKernelsSSSE3,
      &ResampleKernelsAVX2, &ResampleKernelsAVX512};
  return TableOf(level, kTables);
}

// SSSE3 adds nothing to a copy: the SSE2 one serves that level, and the
// AVX2 one serves AVX512.
template <>
const RowCopyKernels* LevelTable<RowCopyKernels>(SimdLevel level) {
  static constexpr TableOfBuild<RowCopyKernels> kTables[5] = {
      &RowCopyKernelsC, &RowCopyKernelsSSE2, nullptr, &RowCopyKernelsAVX2, nullptr};
  return TableOf(level, kTables);
}

}  // namespace corvantis
