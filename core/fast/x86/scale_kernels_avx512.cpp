// AVX-512 rows of nearest and bilinear (F, BW, VL, VBMI, VNNI): the bytes of
// scale_kernels_c.cpp. Only rows that measure faster than the AVX2 ones are
// members; every null member is served by the AVX2 row.
#include "core/fast/scale_kernels.h"
#include "core/fast/simd_build.h"

namespace corvantis {

#if CORVANTIS_SIMD_AVX512_HERE
namespace {

constexpr LevelKernels BuildKernelsAVX512() {
  LevelKernels k;
  return k;
}

constexpr LevelKernels kKernelsAVX512 = BuildKernelsAVX512();

}  // namespace

const LevelKernels* KernelsAVX512() { return &kKernelsAVX512; }
#else
const LevelKernels* KernelsAVX512() { return nullptr; }
#endif

}  // namespace corvantis
