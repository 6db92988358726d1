// The roof's pass in 32-byte loads and stores.
#include "bench/roof_stream.h"
#include "core/fast/simd_build.h"

#if CORVANTIS_SIMD_AVX2_HERE

#include <immintrin.h>

#include "bench/roof_stream_pass.h"

namespace corvantis::bench {
namespace {

struct Avx2 {
  using Reg = __m256i;
  // Four registers make a 128-byte step in RoofPass, so each step prefetches two 64-byte lines.
  static constexpr ptrdiff_t kBytes = 32;
  static Reg Zero() { return _mm256_setzero_si256(); }
  static Reg Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const Reg*>(p)); }
  static Reg Xor(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
  static void Store(uint8_t* p, Reg v) { _mm256_storeu_si256(reinterpret_cast<Reg*>(p), v); }
  // Faults unless p is 32-byte aligned, so RoofPass stores the row's start unaligned first: with
  // dst % 32 == 20, streaming begins at x = 12.
  static void Stream(uint8_t* p, Reg v) { _mm256_stream_si256(reinterpret_cast<Reg*>(p), v); }
  static void Fence() { _mm_sfence(); }
  static void Prefetch(const uint8_t* p) {
    _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
  }
};

}  // namespace

// Does not check the processor; RoofFor asks for this pass only at level kAVX2.
RoofFunction RoofAVX2(bool streamed) {
  return streamed ? &RoofPass<Avx2, true> : &RoofPass<Avx2, false>;
}

}  // namespace corvantis::bench

#else

namespace corvantis::bench {
// The null makes RoofFor fall back to RoofSSE2.
RoofFunction RoofAVX2(bool) { return nullptr; }
}  // namespace corvantis::bench

#endif
