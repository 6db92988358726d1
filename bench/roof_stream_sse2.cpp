// The roof's pass in 16-byte loads and stores.
#include "bench/roof_stream.h"
#include "core/fast/simd_build.h"

#if CORVANTIS_SIMD_SSE2

#include <emmintrin.h>

#include "bench/roof_stream_pass.h"

namespace corvantis::bench {
namespace {

struct Sse2 {
  using Reg = __m128i;
  // Four registers make one 64-byte step, so RoofPass prefetches once per step.
  static constexpr ptrdiff_t kBytes = 16;
  static Reg Zero() { return _mm_setzero_si128(); }
  static Reg Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const Reg*>(p)); }
  static Reg Xor(Reg a, Reg b) { return _mm_xor_si128(a, b); }
  static void Store(uint8_t* p, Reg v) { _mm_storeu_si128(reinterpret_cast<Reg*>(p), v); }
  static void Stream(uint8_t* p, Reg v) { _mm_stream_si128(reinterpret_cast<Reg*>(p), v); }
  // Streamed stores are weakly ordered; RoofPass fences once, after the last row, so they come
  // before any later store.
  static void Fence() { _mm_sfence(); }
  static void Prefetch(const uint8_t* p) {
    _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
  }
};

}  // namespace

RoofFunction RoofSSE2(bool streamed) {
  return streamed ? &RoofPass<Sse2, true> : &RoofPass<Sse2, false>;
}

}  // namespace corvantis::bench

#else

namespace corvantis::bench {
// When RoofFor hands this null on, TimeWithRoof times the job alone and prints 0 for its roof.
RoofFunction RoofSSE2(bool) { return nullptr; }
}  // namespace corvantis::bench

#endif
