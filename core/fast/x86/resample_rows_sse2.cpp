// SSE2 rows of the resampling filters: the bytes of resample_rows_c.cpp.
// Both passes are sums of 16-bit products in 32-bit lanes (pmaddwd), two
// taps per multiply; the integer sums are exact, so any order gives the
// reference's bytes. Whole registers for the body, the reference rows for
// the tail.
#include "core/fast/resample_rows.h"
#include "core/fast/simd_build.h"

#if CORVANTIS_SIMD_SSE2
#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "core/resample_filter.h"
#endif

namespace corvantis {

#if CORVANTIS_SIMD_SSE2
namespace {

// Weights k and k + 1 as one 32-bit lane, in every lane.
__m128i WeightPair(const int16_t* w) {
  int32_t pair;
  std::memcpy(&pair, w, sizeof pair);
  return _mm_set1_epi32(pair);
}

void ResampleDown_SSE2(const DownPass& p) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi32(1 << (kResampleMidShift - 1));
  int32_t b = 0;
  for (; b + 16 <= p.bytes; b += 16) {
    __m128i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    int32_t k = 0;
    for (; k + 2 <= p.taps; k += 2) {
      const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.rows[k] + b));
      const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.rows[k + 1] + b));
      const __m128i w = WeightPair(p.weights + k);
      const __m128i lo0 = _mm_unpacklo_epi8(r0, zero), lo1 = _mm_unpacklo_epi8(r1, zero);
      const __m128i hi0 = _mm_unpackhi_epi8(r0, zero), hi1 = _mm_unpackhi_epi8(r1, zero);
      a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi16(lo0, lo1), w));
      a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi16(lo0, lo1), w));
      a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi16(hi0, hi1), w));
      a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi16(hi0, hi1), w));
    }
    if (k < p.taps) {
      // The last odd tap, beside a zero row.
      const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.rows[k] + b));
      const __m128i w = _mm_set1_epi32(static_cast<uint16_t>(p.weights[k]));
      const __m128i lo0 = _mm_unpacklo_epi8(r0, zero), hi0 = _mm_unpackhi_epi8(r0, zero);
      a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi16(lo0, zero), w));
      a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi16(lo0, zero), w));
      a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi16(hi0, zero), w));
      a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi16(hi0, zero), w));
    }
    a0 = _mm_srai_epi32(_mm_add_epi32(a0, half), kResampleMidShift);
    a1 = _mm_srai_epi32(_mm_add_epi32(a1, half), kResampleMidShift);
    a2 = _mm_srai_epi32(_mm_add_epi32(a2, half), kResampleMidShift);
    a3 = _mm_srai_epi32(_mm_add_epi32(a3, half), kResampleMidShift);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p.mid + b), _mm_packs_epi32(a0, a1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p.mid + b + 8), _mm_packs_epi32(a2, a3));
  }
  ResampleDownColumns_C(p, b);
}

// The four channel sums of destination pixel j (four-byte pixels).
__m128i Sum32(const int16_t* mid, const AcrossPass& t, int32_t j) {
  const int16_t* m = mid + static_cast<ptrdiff_t>(t.first[j]) * 4;
  const int16_t* w = t.weights + static_cast<ptrdiff_t>(j) * t.stride;
  __m128i acc = _mm_setzero_si128();
  for (int32_t k = 0; k < t.stride; k += 2) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + 4 * k));
    const __m128i x = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 8));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(x, WeightPair(w + k)));
  }
  return acc;
}

// The three channel sums of destination pixel j in lanes 0..2 (three-byte
// pixels); lane 3 is not a channel.
__m128i Sum24(const int16_t* mid, const AcrossPass& t, int32_t j) {
  const int16_t* m = mid + static_cast<ptrdiff_t>(t.first[j]) * 3;
  const int16_t* w = t.weights + static_cast<ptrdiff_t>(j) * t.stride;
  __m128i acc = _mm_setzero_si128();
  for (int32_t k = 0; k < t.stride; k += 2) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + 3 * k));
    const __m128i x = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 6));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(x, WeightPair(w + k)));
  }
  return acc;
}

// Four pixels' sums to 16 bytes, 4 per pixel.
__m128i Bytes4(__m128i s0, __m128i s1, __m128i s2, __m128i s3) {
  const __m128i half = _mm_set1_epi32(1 << (kResampleOutShift - 1));
  s0 = _mm_srai_epi32(_mm_add_epi32(s0, half), kResampleOutShift);
  s1 = _mm_srai_epi32(_mm_add_epi32(s1, half), kResampleOutShift);
  s2 = _mm_srai_epi32(_mm_add_epi32(s2, half), kResampleOutShift);
  s3 = _mm_srai_epi32(_mm_add_epi32(s3, half), kResampleOutShift);
  return _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3));
}

void ResampleAcross32_SSE2(const int16_t* mid, uint8_t* dst, const AcrossPass& t) {
  int32_t j = 0;
  for (; j + 4 <= t.count; j += 4) {
    const __m128i v = Bytes4(Sum32(mid, t, j), Sum32(mid, t, j + 1), Sum32(mid, t, j + 2),
                             Sum32(mid, t, j + 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * static_cast<ptrdiff_t>(j)), v);
  }
  ResampleAcrossPixels_C(mid, dst, t, 4, j);
}

void ResampleAcross24_SSE2(const int16_t* mid, uint8_t* dst, const AcrossPass& t) {
  const __m128i lane0 = _mm_setr_epi32(0xFFFFFF, 0, 0, 0);
  const __m128i lane1 = _mm_setr_epi32(0, 0xFFFFFF, 0, 0);
  const __m128i lane2 = _mm_setr_epi32(0, 0, 0xFFFFFF, 0);
  const __m128i lane3 = _mm_setr_epi32(0, 0, 0, 0xFFFFFF);
  int32_t j = 0;
  for (; j + 4 <= t.count; j += 4) {
    const __m128i v = Bytes4(Sum24(mid, t, j), Sum24(mid, t, j + 1), Sum24(mid, t, j + 2),
                             Sum24(mid, t, j + 3));
    // Pixel q's three bytes from 4q to 3q.
    const __m128i packed = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(v, lane0), _mm_srli_si128(_mm_and_si128(v, lane1), 1)),
        _mm_or_si128(_mm_srli_si128(_mm_and_si128(v, lane2), 2),
                     _mm_srli_si128(_mm_and_si128(v, lane3), 3)));
    uint8_t* d = dst + 3 * static_cast<ptrdiff_t>(j);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), packed);
    const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
    std::memcpy(d + 8, &last, sizeof last);
  }
  ResampleAcrossPixels_C(mid, dst, t, 3, j);
}

constexpr ResampleKernels BuildResampleKernelsSSE2() {
  ResampleKernels k;
  k.down = &ResampleDown_SSE2;
  k.across24 = &ResampleAcross24_SSE2;
  k.across32 = &ResampleAcross32_SSE2;
  return k;
}

constexpr ResampleKernels kKernelsSSE2 = BuildResampleKernelsSSE2();

}  // namespace

const ResampleKernels* ResampleKernelsSSE2() { return &kKernelsSSE2; }
#else
const ResampleKernels* ResampleKernelsSSE2() { return nullptr; }
#endif

// SSSE3 adds nothing these rows need: the SSE2 rows serve that level.
const ResampleKernels* ResampleKernelsSSSE3() { return nullptr; }

}  // namespace corvantis
