// The roof's pass in 32-byte loads and stores.
#include "bench/roof_stream.h"
#include "core/fast/simd_build.h"

#if CORVANTIS_SIMD_AVX2_HERE

#include <immintrin.h>

#include <cstddef>

namespace corvantis::bench {
namespace {

inline __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Four chains of xor keep the loads from waiting on one another; the last
// register of a row overlaps the one before it, never past the row. The
// prefetch a kilobyte ahead is the one our rows issue, so the roof is not
// beaten by a hint it lacks (a prefetch past the frame does not fault).
void Roof(const RoofPlan& roof, const ResizePlan& plan, const uint8_t* in, uint8_t* out) {
  __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
  const ptrdiff_t n = roof.sourceBytes, m = roof.destinationBytes;
  if (n < 32 || m < 32) return;
  for (int32_t i = 0; i < plan.dstH; ++i) {
    const int32_t end = roof.first[static_cast<size_t>(i) + 1];
    for (int32_t k = roof.first[static_cast<size_t>(i)]; k < end; ++k) {
      const uint8_t* row =
          in + static_cast<ptrdiff_t>(roof.sourceRows[static_cast<size_t>(k)]) * plan.inStride +
          roof.sourceOffset;
      ptrdiff_t x = 0;
      for (; x + 128 <= n; x += 128) {
        _mm_prefetch(reinterpret_cast<const char*>(row + x) + 1024, _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(row + x) + 1088, _MM_HINT_T0);
        a = _mm256_xor_si256(a, Load(row + x));
        b = _mm256_xor_si256(b, Load(row + x + 32));
        c = _mm256_xor_si256(c, Load(row + x + 64));
        d = _mm256_xor_si256(d, Load(row + x + 96));
      }
      for (; x + 32 <= n; x += 32) a = _mm256_xor_si256(a, Load(row + x));
      if (x < n) b = _mm256_xor_si256(b, Load(row + n - 32));
    }
    const __m256i v = _mm256_xor_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, d));
    uint8_t* dst =
        out + static_cast<ptrdiff_t>(plan.dstY + i) * plan.outStride + roof.destinationOffset;
    ptrdiff_t x = 0;
    for (; x + 32 <= m; x += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), v);
    if (x < m) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + m - 32), v);
  }
}

}  // namespace

RoofFunction RoofAVX2() { return &Roof; }

}  // namespace corvantis::bench

#else

namespace corvantis::bench {
RoofFunction RoofAVX2() { return nullptr; }
}  // namespace corvantis::bench

#endif
