// The roof's pass in 16-byte loads and stores.
#include "bench/roof_stream.h"
#include "core/fast/simd_build.h"

#if CORVANTIS_SIMD_SSE2

#include <emmintrin.h>

#include <cstddef>

namespace corvantis::bench {
namespace {

inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Four chains of xor keep the loads from waiting on one another; the last
// register of a row overlaps the one before it, never past the row. The
// prefetch a kilobyte ahead is the one our rows issue, so the roof is not
// beaten by a hint it lacks (a prefetch past the frame does not fault).
void Roof(const RoofPlan& roof, const ResizePlan& plan, const uint8_t* in, uint8_t* out) {
  __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
  const ptrdiff_t n = roof.sourceBytes, m = roof.destinationBytes;
  if (n < 16 || m < 16) return;
  for (int32_t i = 0; i < plan.dstH; ++i) {
    const int32_t end = roof.first[static_cast<size_t>(i) + 1];
    for (int32_t k = roof.first[static_cast<size_t>(i)]; k < end; ++k) {
      const uint8_t* row =
          in + static_cast<ptrdiff_t>(roof.sourceRows[static_cast<size_t>(k)]) * plan.inStride +
          roof.sourceOffset;
      ptrdiff_t x = 0;
      for (; x + 64 <= n; x += 64) {
        _mm_prefetch(reinterpret_cast<const char*>(row + x) + 1024, _MM_HINT_T0);
        a = _mm_xor_si128(a, Load(row + x));
        b = _mm_xor_si128(b, Load(row + x + 16));
        c = _mm_xor_si128(c, Load(row + x + 32));
        d = _mm_xor_si128(d, Load(row + x + 48));
      }
      for (; x + 16 <= n; x += 16) a = _mm_xor_si128(a, Load(row + x));
      if (x < n) b = _mm_xor_si128(b, Load(row + n - 16));
    }
    const __m128i v = _mm_xor_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d));
    uint8_t* dst =
        out + static_cast<ptrdiff_t>(plan.dstY + i) * plan.outStride + roof.destinationOffset;
    ptrdiff_t x = 0;
    for (; x + 16 <= m; x += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), v);
    if (x < m) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + m - 16), v);
  }
}

}  // namespace

RoofFunction RoofSSE2() { return &Roof; }

}  // namespace corvantis::bench

#else

namespace corvantis::bench {
RoofFunction RoofSSE2() { return nullptr; }
}  // namespace corvantis::bench

#endif
