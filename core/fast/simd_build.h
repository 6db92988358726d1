// Which instruction sets this build compiles rows for. Private to the core.
#pragma once

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define CORVANTIS_X86 1
#else
#define CORVANTIS_X86 0
#endif

// SSE2 is the baseline of every x86 build (x86-64, and -msse2 for i686).
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define CORVANTIS_SIMD_SSE2 1
#else
#define CORVANTIS_SIMD_SSE2 0
#endif

// The SSSE3, AVX2 and AVX-512 rows live in files of their own that the build compiles
// for those sets (MSVC needs no flag for their intrinsics); code outside
// those files never uses them.
#if CORVANTIS_X86 && (defined(__SSSE3__) || defined(_MSC_VER))
#define CORVANTIS_SIMD_SSSE3_HERE 1
#else
#define CORVANTIS_SIMD_SSSE3_HERE 0
#endif
#if CORVANTIS_X86 && (defined(__AVX2__) || defined(_MSC_VER))
#define CORVANTIS_SIMD_AVX2_HERE 1
#else
#define CORVANTIS_SIMD_AVX2_HERE 0
#endif
#if CORVANTIS_X86 && ((defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__) && \
                       defined(__AVX512VBMI__) && defined(__AVX512VNNI__)) ||          \
                      defined(_MSC_VER))
#define CORVANTIS_SIMD_AVX512_HERE 1
#else
#define CORVANTIS_SIMD_AVX512_HERE 0
#endif
