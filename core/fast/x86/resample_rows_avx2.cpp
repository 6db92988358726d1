// AVX2 rows of the resampling filters: the bytes of resample_rows_c.cpp.
// The vertical pass takes 32 bytes a step; the horizontal one two
// destination pixels per register, one in each 128-bit lane. Integer sums
// are exact, so the order of the products does not change a byte. Whole
// registers for the body, the reference rows for the tail.
#include "core/fast/resample_rows.h"
#include "core/fast/simd_build.h"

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


// The taps of one row as pairs, their weights broadcast once per row
// rather than once per block. An odd last tap pairs its row with itself
// under a zero weight.
constexpr int32_t kHeldPairs = 16;

struct HeldPairs {
  int32_t count;
  const uint8_t* row0[kHeldPairs];
  const uint8_t* row1[kHeldPairs];
  __m256i weights[kHeldPairs];
};

// Weights as int16 pairs (pmaddwd) or, when narrow, as byte pairs of
// q / 2^7 (pmaddubsw). False when the row has more taps than are held.
bool HoldPairs(const DownPass& p, bool narrow, HeldPairs& held) {
  if (p.taps > 2 * kHeldPairs) return false;
  held.count = (p.taps + 1) / 2;
  for (int32_t i = 0; i < held.count; ++i) {
    const int32_t k = 2 * i;
    const bool single = k + 1 == p.taps;
    held.row0[i] = p.rows[k];
    held.row1[i] = p.rows[single ? k : k + 1];
    const int32_t w0 = p.weights[k], w1 = single ? 0 : p.weights[k + 1];
    if (narrow) {
      constexpr int32_t unit = 1 << kNarrowWeightShift;
      const uint32_t pair = static_cast<uint32_t>((w0 / unit) & 0xFF) |
                            (static_cast<uint32_t>((w1 / unit) & 0xFF) << 8);
      held.weights[i] = _mm256_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(pair)));
    } else {
      const uint32_t pair = static_cast<uint32_t>(static_cast<uint16_t>(w0)) |
                            (static_cast<uint32_t>(static_cast<uint16_t>(w1)) << 16);
      held.weights[i] = _mm256_set1_epi32(static_cast<int32_t>(pair));
    }
  }
  return true;
}

// 32 bytes of the intermediate from int32 sums of bytes 0-3, 4-7, 8-11 and
// 12-15 of each lane.
void StoreMid(int16_t* mid, __m256i a0, __m256i a1, __m256i a2, __m256i a3) {
  const __m256i half = _mm256_set1_epi32(1 << (kResampleMidShift - 1));
  a0 = _mm256_srai_epi32(_mm256_add_epi32(a0, half), kResampleMidShift);
  a1 = _mm256_srai_epi32(_mm256_add_epi32(a1, half), kResampleMidShift);
  a2 = _mm256_srai_epi32(_mm256_add_epi32(a2, half), kResampleMidShift);
  a3 = _mm256_srai_epi32(_mm256_add_epi32(a3, half), kResampleMidShift);
  // [0-7 | 16-23] and [8-15 | 24-31], back into order.
  const __m256i p01 = _mm256_packs_epi32(a0, a1), p23 = _mm256_packs_epi32(a2, a3);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(mid), _mm256_permute2x128_si256(p01, p23, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(mid + 16),
                      _mm256_permute2x128_si256(p01, p23, 0x31));
}

// Rows of more taps than are held: the weights broadcast per block.
void ResampleDownMany_AVX2(const DownPass& p) {
  const __m256i zero = _mm256_setzero_si256();
  int32_t b = 0;
  for (; b + 32 <= p.bytes; b += 32) {
    // Within each lane: a0 bytes 0-3, a1 4-7, a2 8-11, a3 12-15.
    __m256i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    for (int32_t k = 0; k < p.taps; k += 2) {
      const bool single = k + 1 == p.taps;
      const __m256i r0 = Load32(p.rows[k] + b), r1 = Load32(p.rows[single ? k : k + 1] + b);
      const __m256i w = _mm256_set1_epi32(
          single ? static_cast<uint16_t>(p.weights[k]) : PairOf(p.weights + k));
      const __m256i lo = _mm256_unpacklo_epi8(r0, r1), hi = _mm256_unpackhi_epi8(r0, r1);
      a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), w));
      a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), w));
      a2 = _mm256_add_epi32(a2, _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), w));
      a3 = _mm256_add_epi32(a3, _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), w));
    }
    StoreMid(p.mid + b, a0, a1, a2, a3);
  }
  ResampleDownColumns_C(p, b);
}

// kPairs 0 reads the count from `held`; the common counts unroll.
template <int kPairs>
void DownHeld(const DownPass& pass, const HeldPairs& held) {
  const DownPass p = pass;  // a copy the vector stores cannot alias
  const int32_t count = kPairs ? kPairs : held.count;
  const __m256i zero = _mm256_setzero_si256();
  int32_t b = 0;
  for (; b + 32 <= p.bytes; b += 32) {
    __m256i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    for (int32_t i = 0; i < count; ++i) {
      const __m256i r0 = Load32(held.row0[i] + b), r1 = Load32(held.row1[i] + b);
      const __m256i w = held.weights[i];
      // Bytes of the two rows side by side, then widened: the pairs pmaddwd takes.
      const __m256i lo = _mm256_unpacklo_epi8(r0, r1), hi = _mm256_unpackhi_epi8(r0, r1);
      a0 = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), w), a0);
      a1 = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), w), a1);
      a2 = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), w), a2);
      a3 = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), w), a3);
    }
    StoreMid(p.mid + b, a0, a1, a2, a3);
  }
  ResampleDownColumns_C(p, b);
}

void ResampleDown_AVX2(const DownPass& p) {
  HeldPairs held;
  if (!HoldPairs(p, false, held)) return ResampleDownMany_AVX2(p);
  switch (held.count) {
    case 1: return DownHeld<1>(p, held);
    case 2: return DownHeld<2>(p, held);
    case 3: return DownHeld<3>(p, held);
    case 4: return DownHeld<4>(p, held);
    case 5: return DownHeld<5>(p, held);
    case 6: return DownHeld<6>(p, held);
    case 7: return DownHeld<7>(p, held);
    default: return DownHeld<0>(p, held);
  }
}

// A row of NarrowDownRow weights: bytes of two rows side by side times
// their two byte weights (pmaddubsw), summed in 16-bit lanes, then
// m = (S + 1) >> 1. Half the instructions of ResampleDown_AVX2 per tap pair.
template <int kPairs>
void DownNarrowHeld(const DownPass& pass, const HeldPairs& held) {
  const DownPass p = pass;  // a copy the vector stores cannot alias
  const int32_t count = kPairs ? kPairs : held.count;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi16(1);
  int32_t b = 0;
  for (; b + 32 <= p.bytes; b += 32) {
    __m256i lo = zero, hi = zero;  // bytes 0-7 | 16-23 and 8-15 | 24-31
    for (int32_t i = 0; i < count; ++i) {
      const __m256i r0 = Load32(held.row0[i] + b), r1 = Load32(held.row1[i] + b);
      const __m256i w = held.weights[i];
      lo = _mm256_add_epi16(lo, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(r0, r1), w));
      hi = _mm256_add_epi16(hi, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(r0, r1), w));
    }
    lo = _mm256_srai_epi16(_mm256_add_epi16(lo, one), 1);
    hi = _mm256_srai_epi16(_mm256_add_epi16(hi, one), 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p.mid + b),
                        _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p.mid + b + 16),
                        _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  ResampleDownColumns_C(p, b);
}

void ResampleDownNarrow_AVX2(const DownPass& p) {
  HeldPairs held;
  if (!HoldPairs(p, true, held)) return ResampleDownMany_AVX2(p);
  switch (held.count) {
    case 1: return DownNarrowHeld<1>(p, held);
    case 2: return DownNarrowHeld<2>(p, held);
    case 3: return DownNarrowHeld<3>(p, held);
    case 4: return DownNarrowHeld<4>(p, held);
    default: return DownNarrowHeld<0>(p, held);
  }
}

// Channel sums of pixels j (low lane) and j + 1 (high lane), j even. A
// kStride of 0 reads the stride from the tables; the small ones unroll.
template <int kBytes, int kStride>
__m256i SumPair(const int16_t* mid, const AcrossPass& t, int32_t j) {
  const int32_t stride = kStride ? kStride : t.stride;
  const int16_t* m0 = mid + static_cast<ptrdiff_t>(t.first[j]) * kBytes;
  const int16_t* m1 = mid + static_cast<ptrdiff_t>(t.first[j + 1]) * kBytes;
  // Weight pairs k of both pixels, each spread over its lane.
  const int32_t* w = t.pairs + static_cast<ptrdiff_t>(j / 2) * stride;
  const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
  // Channel c of tap k beside channel c of tap k + 1, in one byte shuffle
  // (for three-byte pixels the fourth pair is zeros).
  const __m256i order =
      kBytes == 4 ? _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,
                                     0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15)
                  : _mm256_setr_epi8(0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, -1, -1, -1, -1,
                                     0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, -1, -1, -1, -1);
  __m256i acc = _mm256_setzero_si256();
  for (int32_t k = 0; k < stride; k += 2) {
    const __m256i v = LoadLanes(m0 + kBytes * k, m1 + kBytes * k);
    const __m256i x = _mm256_shuffle_epi8(v, order);
    const __m256i weights = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + k)), spread);
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(x, weights));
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

template <int kStride>
void Across32(const int16_t* mid, uint8_t* dst, const AcrossPass& pass) {
  const AcrossPass t = pass;  // a copy the vector stores cannot alias
  int32_t j = 0;
  for (; j + 8 <= t.count; j += 8) {
    const __m256i v =
        Bytes8(SumPair<4, kStride>(mid, t, j), SumPair<4, kStride>(mid, t, j + 2),
               SumPair<4, kStride>(mid, t, j + 4), SumPair<4, kStride>(mid, t, j + 6));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * static_cast<ptrdiff_t>(j)), v);
  }
  ResampleAcrossPixels_C(mid, dst, t, 4, j);
}

template <int kStride>
void Across24(const int16_t* mid, uint8_t* dst, const AcrossPass& pass) {
  const AcrossPass t = pass;  // a copy the vector stores cannot alias
  // Per lane: the three bytes of each of its four pixels, then 4 unused.
  const __m256i compact = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                           0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int32_t j = 0;
  for (; j + 8 <= t.count; j += 8) {
    const __m256i v = _mm256_shuffle_epi8(
        Bytes8(SumPair<3, kStride>(mid, t, j), SumPair<3, kStride>(mid, t, j + 2),
               SumPair<3, kStride>(mid, t, j + 4), SumPair<3, kStride>(mid, t, j + 6)),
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

// The strides of enlarging and of shrinking by up to about 2 (2 to 14 taps)
// unrolled; any other read from the tables.
void ResampleAcross32_AVX2(const int16_t* mid, uint8_t* dst, const AcrossPass& t) {
  switch (t.stride) {
    case 2: return Across32<2>(mid, dst, t);
    case 4: return Across32<4>(mid, dst, t);
    case 6: return Across32<6>(mid, dst, t);
    case 8: return Across32<8>(mid, dst, t);
    case 10: return Across32<10>(mid, dst, t);
    case 12: return Across32<12>(mid, dst, t);
    case 14: return Across32<14>(mid, dst, t);
    default: return Across32<0>(mid, dst, t);
  }
}

void ResampleAcross24_AVX2(const int16_t* mid, uint8_t* dst, const AcrossPass& t) {
  switch (t.stride) {
    case 2: return Across24<2>(mid, dst, t);
    case 4: return Across24<4>(mid, dst, t);
    case 6: return Across24<6>(mid, dst, t);
    case 8: return Across24<8>(mid, dst, t);
    case 10: return Across24<10>(mid, dst, t);
    case 12: return Across24<12>(mid, dst, t);
    case 14: return Across24<14>(mid, dst, t);
    default: return Across24<0>(mid, dst, t);
  }
}

// 2:1 area: the horizontal pair sums of both rows by one multiply-add of
// bytes, channel by channel (pixel 2j's channel beside pixel 2j + 1's).
__m256i PairSums(__m256i row0, __m256i row1, __m256i order) {
  const __m256i ones = _mm256_set1_epi8(1);
  return _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(row0, order), ones),
                          _mm256_maddubs_epi16(_mm256_shuffle_epi8(row1, order), ones));
}

__m256i Quarter(__m256i sums) {
  return _mm256_srli_epi16(_mm256_add_epi16(sums, _mm256_set1_epi16(2)), 2);
}

uint8_t BoxByte(const BoxPass& p, ptrdiff_t a, ptrdiff_t b) {
  return static_cast<uint8_t>((p.row0[a] + p.row0[b] + p.row1[a] + p.row1[b] + 2) >> 2);
}

void ResampleBox32_AVX2(const BoxPass& pass) {
  const BoxPass p = pass;  // a copy the vector stores cannot alias
  // Per lane: pixels 0, 1 then 2, 3 of the lane, channel by channel.
  const __m256i order = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,
                                         0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  int32_t j = 0;
  for (; j + 8 <= p.count; j += 8) {
    const uint8_t* s0 = p.row0 + 8 * static_cast<ptrdiff_t>(j);
    const uint8_t* s1 = p.row1 + 8 * static_cast<ptrdiff_t>(j);
    _mm_prefetch(reinterpret_cast<const char*>(s0 + 1024), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(s1 + 1024), _MM_HINT_T0);
    // Destination pixels 0 1 | 2 3, and 4 5 | 6 7, as 16-bit lanes.
    const __m256i a = Quarter(PairSums(Load32(s0), Load32(s1), order));
    const __m256i b = Quarter(PairSums(Load32(s0 + 32), Load32(s1 + 32), order));
    const __m256i v = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p.dst + 4 * static_cast<ptrdiff_t>(j)), v);
  }
  for (; j < p.count; ++j) {
    for (ptrdiff_t c = 0; c < 4; ++c) p.dst[4 * j + c] = BoxByte(p, 8 * j + c, 8 * j + 4 + c);
  }
}

void ResampleBox24_AVX2(const BoxPass& pass) {
  const BoxPass p = pass;  // a copy the vector stores cannot alias
  // Per lane: source pixels 0 .. 3 (12 bytes) to destination pixels 0 and 1.
  const __m256i order = _mm256_setr_epi8(0, 3, 1, 4, 2, 5, 6, 9, 7, 10, 8, 11, -1, -1, -1, -1,
                                         0, 3, 1, 4, 2, 5, 6, 9, 7, 10, 8, 11, -1, -1, -1, -1);
  // Destination pixels j .. j + 3: reads 28 bytes of each row (24 used)
  // and writes 14 (12 used; the next block or step writes the other 2).
  auto block = [&](int32_t j) {
    const uint8_t* s0 = p.row0 + 6 * static_cast<ptrdiff_t>(j);
    const uint8_t* s1 = p.row1 + 6 * static_cast<ptrdiff_t>(j);
    const __m256i r0 = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s0))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 12)), 1);
    const __m256i r1 = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s1))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 12)), 1);
    const __m256i q = Quarter(PairSums(r0, r1, order));
    const __m256i v = _mm256_packus_epi16(q, q);
    uint8_t* d = p.dst + 3 * static_cast<ptrdiff_t>(j);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(v));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 6), _mm256_extracti128_si256(v, 1));
  };
  int32_t j = 0;
  // Two blocks a step while a pixel follows them, then one.
  for (; j + 9 <= p.count && 6 * static_cast<int64_t>(j) + 52 <= p.sourceBytes; j += 8) {
    block(j);
    block(j + 4);
  }
  for (; j + 5 <= p.count && 6 * static_cast<int64_t>(j) + 28 <= p.sourceBytes; j += 4) block(j);
  for (; j < p.count; ++j) {
    for (ptrdiff_t c = 0; c < 3; ++c) p.dst[3 * j + c] = BoxByte(p, 6 * j + c, 6 * j + 3 + c);
  }
}

constexpr ResampleKernels BuildResampleKernelsAVX2() {
  ResampleKernels k;
  k.down = &ResampleDown_AVX2;
  k.downNarrow = &ResampleDownNarrow_AVX2;
  k.across24 = &ResampleAcross24_AVX2;
  k.across32 = &ResampleAcross32_AVX2;
  k.pairedWeights = true;
  k.box24 = &ResampleBox24_AVX2;
  k.box32 = &ResampleBox32_AVX2;
  return k;
}

constexpr ResampleKernels kKernelsAVX2 = BuildResampleKernelsAVX2();

}  // namespace

const ResampleKernels* ResampleKernelsAVX2() { return &kKernelsAVX2; }
#else
const ResampleKernels* ResampleKernelsAVX2() { return nullptr; }
#endif

}  // namespace corvantis
