// SSE2 rows over the preparation's tables: the baseline of every x86 build.
// Byte for byte the same as the rows of scale_kernels_c.cpp.
#include "core/fast/scale_kernels.h"
#include "core/fast/simd_build.h"

#if CORVANTIS_SIMD_SSE2

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "core/fast/x86/store_first.h"

namespace corvantis {
namespace {

inline __m128i LoadPixel(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return _mm_cvtsi32_si128(v);
}

inline __m128i Load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store16(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

inline __m128i Load16(const uint16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Four source pixels, one per destination column, in one register.
inline __m128i FourPixels(const uint8_t* source, const int32_t* offsets) {
  const __m128i p01 = _mm_unpacklo_epi32(LoadPixel(source + offsets[0]),
                                         LoadPixel(source + offsets[1]));
  const __m128i p23 = _mm_unpacklo_epi32(LoadPixel(source + offsets[2]),
                                         LoadPixel(source + offsets[3]));
  return _mm_unpacklo_epi64(p01, p23);
}

// The rows copy what they read of the tables into locals first: their
// stores may alias anything, which would make the compiler read the tables
// again after every store.
void ScaleNearest32Row_SSE2(const uint8_t* source, uint8_t* dst, const NearestRowTables& t) {
  const int32_t* offsets = t.offsets;
  const int32_t count = t.count;
  int32_t j = 0;
  for (; j + 4 <= count; j += 4) {
    Store16(dst + 4 * static_cast<ptrdiff_t>(j), FourPixels(source, offsets + j));
  }
  // Tail: the last pixels, never a byte past the row.
  for (; j < count; ++j) std::memcpy(dst + 4 * static_cast<ptrdiff_t>(j), source + offsets[j], 4);
}

// Columns c0 and c1 of one destination column in 8 bytes: adjacent in memory
// except where the row wraps (and in the padding of the tables).
inline __m128i PixelPair(const uint8_t* source, int32_t first, int32_t second) {
  if (second == first + 4) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + first));
  return _mm_unpacklo_epi32(LoadPixel(source + first), LoadPixel(source + second));
}

// The weights of the 16 bytes of chunk c in two registers of 16-bit lanes.
inline void ChunkLanes(const uint16_t* lanes16, int32_t c, __m128i* low, __m128i* high) {
  const uint16_t* base = lanes16 + 32 * static_cast<ptrdiff_t>(c >> 1) + 8 * (c & 1);
  *low = Load16(base);
  *high = Load16(base + 16);
}

// Four destination columns per step (one chunk of the cache); the tables are
// padded to whole groups of four, which the cache row has room for.
void Bilinear32Across_SSE2(const uint8_t* source, uint8_t* cache, const AcrossTables& t) {
  const int32_t* first = t.first;
  const int32_t* second = t.second;
  const uint16_t* lanes16 = t.lanes16;
  const int32_t count = t.count;
  for (int32_t j = 0, c = 0; j < count; j += 4, ++c) {
    const __m128i p01 = _mm_unpacklo_epi64(PixelPair(source, first[j], second[j]),
                                           PixelPair(source, first[j + 1], second[j + 1]));
    const __m128i p23 = _mm_unpacklo_epi64(PixelPair(source, first[j + 2], second[j + 2]),
                                           PixelPair(source, first[j + 3], second[j + 3]));
    const __m128i a = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(p01), _mm_castsi128_ps(p23),
                                                      _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i b = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(p01), _mm_castsi128_ps(p23),
                                                      _MM_SHUFFLE(3, 1, 3, 1)));
    // The byte difference sign-extended, times wx, arithmetic shift (floor);
    // |d * wx| / 256 < 128, so the pack to signed bytes is exact.
    const __m128i d = _mm_sub_epi8(b, a);
    __m128i wLow, wHigh;
    ChunkLanes(lanes16, c, &wLow, &wHigh);
    const __m128i dLow = _mm_srai_epi16(_mm_unpacklo_epi8(d, d), 8);
    const __m128i dHigh = _mm_srai_epi16(_mm_unpackhi_epi8(d, d), 8);
    const __m128i step = _mm_packs_epi16(_mm_srai_epi16(_mm_mullo_epi16(dLow, wLow), 8),
                                         _mm_srai_epi16(_mm_mullo_epi16(dHigh, wHigh), 8));
    Store16(cache + 16 * static_cast<ptrdiff_t>(c), _mm_add_epi8(a, step));
  }
}

// out = h0 + floor((h1 - h0) * wy / 256): the low 16 bits of the product,
// shifted, carry the low byte of the floored quotient.
inline __m128i Down32(__m128i h0, __m128i h1, __m128i wy) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_srli_epi16(
      _mm_mullo_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(h1, zero), _mm_unpacklo_epi8(h0, zero)), wy), 8);
  const __m128i high = _mm_srli_epi16(
      _mm_mullo_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(h1, zero), _mm_unpackhi_epi8(h0, zero)), wy), 8);
  return _mm_add_epi8(h0, _mm_packus_epi16(low, high));
}

// out = h0 + sign(d) * ((|d| * m) >> 16), d the wrapped byte difference.
inline __m128i Down24(__m128i h0, __m128i h1, __m128i m) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i d = _mm_sub_epi8(h1, h0);
  const __m128i magnitude = _mm_min_epu8(d, _mm_sub_epi8(zero, d));
  const __m128i t = _mm_packus_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(magnitude, zero), m),
                                     _mm_mulhi_epu16(_mm_unpackhi_epi8(magnitude, zero), m));
  const __m128i negative = _mm_cmpgt_epi8(zero, d);
  return _mm_add_epi8(h0, _mm_sub_epi8(_mm_xor_si128(t, negative), negative));
}

// trunc(d * fy) for four differences in packed doubles: the conversions
// are exact and the product rounds as the scalar one does.
inline __m128i TruncatedTimes(__m128i d, __m128d fy) {
  const __m128i low = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(d), fy));
  const __m128i high = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(d, 8)), fy));
  return _mm_unpacklo_epi64(low, high);
}

// The three-byte blend down with the double fraction itself, for rows
// whose integer weight is not proven: the wrapped differences widened to
// 32 bits, four per packed-double pair; |trunc(d * fy)| < 128, so the packs
// back to bytes are exact.
inline __m128i Down24Doubles(__m128i h0, __m128i h1, __m128d fy) {
  const __m128i d = _mm_sub_epi8(h1, h0);
  const __m128i dLow = _mm_srai_epi16(_mm_unpacklo_epi8(d, d), 8);
  const __m128i dHigh = _mm_srai_epi16(_mm_unpackhi_epi8(d, d), 8);
  const __m128i t0 = TruncatedTimes(_mm_srai_epi32(_mm_unpacklo_epi16(dLow, dLow), 16), fy);
  const __m128i t1 = TruncatedTimes(_mm_srai_epi32(_mm_unpackhi_epi16(dLow, dLow), 16), fy);
  const __m128i t2 = TruncatedTimes(_mm_srai_epi32(_mm_unpacklo_epi16(dHigh, dHigh), 16), fy);
  const __m128i t3 = TruncatedTimes(_mm_srai_epi32(_mm_unpackhi_epi16(dHigh, dHigh), 16), fy);
  const __m128i t = _mm_packs_epi16(_mm_packs_epi32(t0, t1), _mm_packs_epi32(t2, t3));
  return _mm_add_epi8(h0, t);
}

// W: the weight the blend takes (16-bit lanes, or the double fraction).
template <typename W, __m128i (*Blend)(__m128i, __m128i, W)>
void DownRow16(const DownRow& row, W weight) {
  const uint8_t* row0 = row.row0;
  const uint8_t* row1 = row.row1;
  uint8_t* dst = row.dst;
  const int32_t bytes = row.bytes;
  int32_t k = 0;
  for (; k + 16 <= bytes; k += 16) {
    Store16(dst + k, Blend(Load16(row0 + k), Load16(row1 + k), weight));
  }
  // The cache rows are padded, so a whole register is read; only the valid
  // bytes are written.
  if (k < bytes) {
    StoreFirst16(dst + k, Blend(Load16(row0 + k), Load16(row1 + k), weight), bytes - k);
  }
}

void Bilinear24DownDoubles_SSE2(const DownRow& row) {
  DownRow16<__m128d, Down24Doubles>(row, _mm_set1_pd(row.fraction));
}

void Bilinear32Down_SSE2(const DownRow& row) {
  DownRow16<__m128i, Down32>(row, _mm_set1_epi16(static_cast<int16_t>(row.weight)));
}

void Bilinear24Down_SSE2(const DownRow& row) {
  DownRow16<__m128i, Down24>(row, _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(row.weight))));
}

// No three-byte rows, nearest or across: the C rows serve them.
constexpr LevelKernels BuildKernelsSSE2() {
  LevelKernels k;
  k.nearest32 = &ScaleNearest32Row_SSE2;
  k.across32 = &Bilinear32Across_SSE2;
  k.across32Lanes16 = true;
  k.down24 = &Bilinear24Down_SSE2;
  k.down32 = &Bilinear32Down_SSE2;
  k.down24Doubles = &Bilinear24DownDoubles_SSE2;
  return k;
}

constexpr LevelKernels kKernelsSSE2 = BuildKernelsSSE2();

}  // namespace

const LevelKernels* KernelsSSE2() { return &kKernelsSSE2; }

}  // namespace corvantis

#else

namespace corvantis {
const LevelKernels* KernelsSSE2() { return nullptr; }
}  // namespace corvantis

#endif  // CORVANTIS_SIMD_SSE2
