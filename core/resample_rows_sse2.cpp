// SSE2 rows of the resampling filters (bytes of resample_rows_c.cpp).
#include "core/resample_rows.h"
#include "core/simd_build.h"

namespace corvantis {

const ResampleKernels* ResampleKernelsSSE2() { return nullptr; }

// SSSE3 adds nothing these rows need: the SSE2 rows serve that level.
const ResampleKernels* ResampleKernelsSSSE3() { return nullptr; }

}  // namespace corvantis
