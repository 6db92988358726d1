// The instruction-set cap a user may set for the filter's scalers.
#pragma once

#include "core/fast/cpu_features.h"

namespace corvantis {

// The detected level, capped by CORVANTIS_SIMD in this process's
// environment ("c", "sse2", "ssse3", "avx2", "avx512"; see CapSimdLevel).
// Read at each preparation, never per frame.
SimdLevel SimdLevelFromEnvironment();

}  // namespace corvantis
