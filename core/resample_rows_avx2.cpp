// AVX2 rows of the resampling filters: the bytes of resample_rows_c.cpp.
// The vertical pass takes 32 bytes a step; the horizontal one two
// destination pixels per register, one in each 128-bit lane. Integer sums
// are exact, so the order of the products does not change a byte. Whole
// registers for the body, the reference rows for the tail.
#include "core/resample_rows.h"
#include "core/simd_build.h"

#if CORVANTIS_SIMD_AVX2_HERE
#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "core/resample_filter.h"
#endif

namespace corvantis {

#if CORVANTIS_SIMD_AVX2_HERE
namespace {

int32_t PairOf(const int16_t* w) {
  int32_t pair;
  std::memcpy(&pair, w, sizeof pair);
  return pair;
}

__m256i Load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Two 128-bit loads, one per lane.
__m256i LoadLanes(const int16_t* lo, const int16_t* hi) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

__m256i PairLanes(const int16_t* lo, const int16_t* hi) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi32(PairOf(lo))),
                                 _mm_set1_epi32(PairOf(hi)), 1);
}

void Down_AVX2(const DownPass& p) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i half = _mm256_set1_epi32(1 << (kResampleMidShift - 1));
  int32_t b = 0;
  for (; b + 32 <= p.bytes; b += 32) {
    // Within each lane: a0 bytes 0-3, a1 4-7, a2 8-11, a3 12-15.
    __m256i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    int32_t k = 0;
    for (; k + 2 <= p.taps; k += 2) {
      const __m256i r0 = Load32(p.rows[k] + b), r1 = Load32(p.rows[k + 1] + b);
      const __m256i w = _mm256_set1_epi32(PairOf(p.weights + k));
      const __m256i lo0 = _mm256_unpacklo_epi8(r0, zero), lo1 = _mm256_unpacklo_epi8(r1, zero);
      const __m256i hi0 = _mm256_unpackhi_epi8(r0, zero), hi1 = _mm256_unpackhi_epi8(r1, zero);
      a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(_mm256_unpacklo_epi16(lo0, lo1), w));
      a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(_mm256_unpackhi_epi16(lo0, lo1), w));
      a2 = _mm256_add_epi32(a2, _mm256_madd_epi16(_mm256_unpacklo_epi16(hi0, hi1), w));
      a3 = _mm256_add_epi32(a3, _mm256_madd_epi16(_mm256_unpackhi_epi16(hi0, hi1), w));
    }
    if (k < p.taps) {
      const __m256i r0 = Load32(p.rows[k] + b);
      const __m256i w = _mm256_set1_epi32(static_cast<uint16_t>(p.weights[k]));
      const __m256i lo0 = _mm256_unpacklo_epi8(r0, zero), hi0 = _mm256_unpackhi_epi8(r0, zero);
      a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(_mm256_unpacklo_epi16(lo0, zero), w));
      a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(_mm256_unpackhi_epi16(lo0, zero), w));
      a2 = _mm256_add_epi32(a2, _mm256_madd_epi16(_mm256_unpacklo_epi16(hi0, zero), w));
      a3 = _mm256_add_epi32(a3, _mm256_madd_epi16(_mm256_unpackhi_epi16(hi0, zero), w));
    }
    a0 = _mm256_srai_epi32(_mm256_add_epi32(a0, half), kResampleMidShift);
    a1 = _mm256_srai_epi32(_mm256_add_epi32(a1, half), kResampleMidShift);
    a2 = _mm256_srai_epi32(_mm256_add_epi32(a2, half), kResampleMidShift);
    a3 = _mm256_srai_epi32(_mm256_add_epi32(a3, half), kResampleMidShift);
    // [0-7 | 16-23] and [8-15 | 24-31], back into order.
    const __m256i p01 = _mm256_packs_epi32(a0, a1), p23 = _mm256_packs_epi32(a2, a3);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p.mid + b),
                        _mm256_permute2x128_si256(p01, p23, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p.mid + b + 16),
                        _mm256_permute2x128_si256(p01, p23, 0x31));
  }
  ResampleDownColumns_C(p, b);
}

// Channel sums of pixels j (low lane) and j + 1 (high lane).
template <int kBytes>
__m256i SumPair(const int16_t* mid, const AcrossPass& t, int32_t j) {
  const int16_t* m0 = mid + static_cast<ptrdiff_t>(t.first[j]) * kBytes;
  const int16_t* m1 = mid + static_cast<ptrdiff_t>(t.first[j + 1]) * kBytes;
  const int16_t* w0 = t.weights + static_cast<ptrdiff_t>(j) * t.stride;
  const int16_t* w1 = w0 + t.stride;
  __m256i acc = _mm256_setzero_si256();
  for (int32_t k = 0; k < t.stride; k += 2) {
    const __m256i v = LoadLanes(m0 + kBytes * k, m1 + kBytes * k);
    // Channel c of tap k beside channel c of tap k + 1.
    const __m256i x = _mm256_unpacklo_epi16(v, _mm256_srli_si256(v, 2 * kBytes));
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(x, PairLanes(w0 + k, w1 + k)));
  }
  return acc;
}

// Eight pixels' sums (pairs 01, 23, 45, 67) to 32 bytes, 4 per pixel, in order.
__m256i Bytes8(__m256i s01, __m256i s23, __m256i s45, __m256i s67) {
  const __m256i half = _mm256_set1_epi32(1 << (kResampleOutShift - 1));
  s01 = _mm256_srai_epi32(_mm256_add_epi32(s01, half), kResampleOutShift);
  s23 = _mm256_srai_epi32(_mm256_add_epi32(s23, half), kResampleOutShift);
  s45 = _mm256_srai_epi32(_mm256_add_epi32(s45, half), kResampleOutShift);
  s67 = _mm256_srai_epi32(_mm256_add_epi32(s67, half), kResampleOutShift);
  // Lanes now hold pixels 0 2 4 6 | 1 3 5 7.
  const __m256i v = _mm256_packus_epi16(_mm256_packs_epi32(s01, s23), _mm256_packs_epi32(s45, s67));
  return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

void Across32_AVX2(const int16_t* mid, uint8_t* dst, const AcrossPass& t) {
  int32_t j = 0;
  for (; j + 8 <= t.count; j += 8) {
    const __m256i v = Bytes8(SumPair<4>(mid, t, j), SumPair<4>(mid, t, j + 2),
                             SumPair<4>(mid, t, j + 4), SumPair<4>(mid, t, j + 6));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * static_cast<ptrdiff_t>(j)), v);
  }
  ResampleAcrossPixels_C(mid, dst, t, 4, j);
}

void Across24_AVX2(const int16_t* mid, uint8_t* dst, const AcrossPass& t) {
  // Per lane: the three bytes of each of its four pixels, then 4 unused.
  const __m256i compact = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                           0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int32_t j = 0;
  for (; j + 8 <= t.count; j += 8) {
    const __m256i v = _mm256_shuffle_epi8(
        Bytes8(SumPair<3>(mid, t, j), SumPair<3>(mid, t, j + 2), SumPair<3>(mid, t, j + 4),
               SumPair<3>(mid, t, j + 6)),
        compact);
    uint8_t* d = dst + 3 * static_cast<ptrdiff_t>(j);
    // The first lane's 4 unused bytes land where the second lane's go.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(v));
    const __m128i high = _mm256_extracti128_si256(v, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 12), high);
    const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(high, 8));
    std::memcpy(d + 20, &last, sizeof last);
  }
  ResampleAcrossPixels_C(mid, dst, t, 3, j);
}

const ResampleKernels kKernelsAVX2 = {Down_AVX2, Across24_AVX2, Across32_AVX2};

}  // namespace

const ResampleKernels* ResampleKernelsAVX2() { return &kKernelsAVX2; }
#else
const ResampleKernels* ResampleKernelsAVX2() { return nullptr; }
#endif

}  // namespace corvantis
