// AVX2 rows of the resampling filters (bytes of resample_rows_c.cpp).
#include "core/resample_rows.h"
#include "core/simd_build.h"

namespace corvantis {

const ResampleKernels* ResampleKernelsAVX2() { return nullptr; }

}  // namespace corvantis
