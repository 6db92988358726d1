/*
 * Settles on the lower of two levels: the one the processor reports and the one whose kernels were
 * compiled in. DetectSimdLevel keeps that minimum for later calls, and SimdLevelRuns compares
 * against it, so both depend on the numeric order of the enumerators.
 */
#include "core/fast/cpu_features.h"

#include "core/fast/scale_kernels.h"
#include "core/fast/simd_build.h"

#if CORVANTIS_X86 && defined(_MSC_VER)
#include <immintrin.h>
#include <intrin.h>
#endif

namespace corvantis {
namespace {

SimdLevel AskProcessor() {
#if !CORVANTIS_X86
  return SimdLevel::kC;
#elif defined(_MSC_VER)
  int r[4];
  __cpuid(r, 0);
  const int maxLeaf = r[0];
  __cpuid(r, 1);
  const bool sse2 = (r[3] & (1 << 26)) != 0;
  const bool ssse3 = (r[2] & (1 << 9)) != 0;
  const bool osxsave = (r[2] & (1 << 27)) != 0;
  const bool avx = (r[2] & (1 << 28)) != 0;
  bool avx2 = false;
  // Leaf 7 may be asked only if leaf 0 reports it, and _xgetbv faults unless the OSXSAVE bit is
  // set, so both are tested before use.
  if (maxLeaf >= 7 && osxsave && avx) {
    __cpuidex(r, 7, 0);
    // The operating system must save the YMM registers (XCR0 bits 1 and 2).
    avx2 = (r[1] & (1 << 5)) != 0 && (_xgetbv(0) & 6) == 6;
  }
  // Tested from the lowest level up, since a level promises those below it: a processor without
  // SSSE3 stops at SSE2 whatever avx2 says.
  if (!sse2) return SimdLevel::kC;
  if (!ssse3) return SimdLevel::kSSE2;
  return avx2 ? SimdLevel::kAVX2 : SimdLevel::kSSSE3;
#else
  // GCC and Clang: these checks include the operating system's support for
  // the AVX register state.
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("sse2")) return SimdLevel::kC;
  if (!__builtin_cpu_supports("ssse3")) return SimdLevel::kSSE2;
  return __builtin_cpu_supports("avx2") ? SimdLevel::kAVX2 : SimdLevel::kSSSE3;
#endif
}

// The highest level whose rows this build compiled.
SimdLevel BuildLevel() {
  if (KernelsAVX2()) return SimdLevel::kAVX2;
  if (KernelsSSSE3()) return SimdLevel::kSSSE3;
  if (KernelsSSE2()) return SimdLevel::kSSE2;
  return SimdLevel::kC;
}

}  // namespace

SimdLevel DetectSimdLevel() {
  // C++ initializes a local static once, even when several threads arrive here together.
  static const SimdLevel level = [] {
    const SimdLevel cpu = AskProcessor();
    const SimdLevel build = BuildLevel();
    return static_cast<int>(cpu) < static_cast<int>(build) ? cpu : build;
  }();
  return level;
}

bool SimdLevelRuns(SimdLevel level) {
  return static_cast<int>(level) <= static_cast<int>(DetectSimdLevel());
}

const char* SimdLevelName(SimdLevel level) {
  switch (level) {
    case SimdLevel::kC:
      return "C";
    case SimdLevel::kSSE2:
      return "SSE2";
    case SimdLevel::kSSSE3:
      return "SSSE3";
    case SimdLevel::kAVX2:
      return "AVX2";
  }
  // Reached only by a value that is none of the enumerators.
  return "?";
}

}  // namespace corvantis
