// AVX-512 rows of the resampling filters (F, BW, VL, VBMI, VNNI): the bytes
// of resample_rows_c.cpp. Only rows that measure faster than the AVX2 ones
// are members; every null member is served by the AVX2 row.
#include "core/fast/resample_rows.h"
#include "core/fast/simd_build.h"

namespace corvantis {

#if CORVANTIS_SIMD_AVX512_HERE
namespace {

constexpr ResampleKernels BuildResampleKernelsAVX512() {
  ResampleKernels k;
  return k;
}

constexpr ResampleKernels kKernelsAVX512 = BuildResampleKernelsAVX512();

}  // namespace

const ResampleKernels* ResampleKernelsAVX512() { return &kKernelsAVX512; }
#else
const ResampleKernels* ResampleKernelsAVX512() { return nullptr; }
#endif

}  // namespace corvantis
