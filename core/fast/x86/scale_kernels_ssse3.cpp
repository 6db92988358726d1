// SSSE3 rows over the preparation's tables: destination rows assembled from
// source windows with byte shuffles (the gather program), the blends in
// 16-bit lanes. Byte for byte the same as the rows of scale_kernels_c.cpp.
// The build compiles this file for SSSE3; it runs only where the processor
// has it.
#include "core/fast/row_copy.h"
#include "core/fast/scale_kernels.h"
#include "core/fast/simd_build.h"

#if CORVANTIS_SIMD_SSSE3_HERE

#include <tmmintrin.h>

#include <cstddef>
#include <cstring>

#include "core/fast/x86/store_first.h"

namespace corvantis {
namespace {

inline __m128i Load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store16(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// The shuffles of one column in a chunk pair's record (set 0: the first
// column, 1: the second); window w's are at 32 * w, the second chunk's at
// 16 past the first's.
template <int kWindows>
inline const uint8_t* RecordShuffles(const int32_t* record, int set) {
  return reinterpret_cast<const uint8_t*>(record + 2 * kWindows) + 32 * kWindows * set;
}

// Chunk 2p + half of a destination row, by the record of pair p.
template <int kWindows>
inline __m128i Gather(const uint8_t* source, const int32_t* record, int32_t half) {
  const uint8_t* shuffles = RecordShuffles<kWindows>(record, 0) + 16 * half;
  __m128i v = _mm_shuffle_epi8(Load16(source + record[half]), Load16(shuffles));
  for (int w = 1; w < kWindows; ++w) {
    v = _mm_or_si128(v, _mm_shuffle_epi8(Load16(source + record[2 * w + half]), Load16(shuffles + 32 * w)));
  }
  return v;
}

// The bytes of the first and the second column of the chunk, from the same
// windows.
template <int kWindows>
inline void GatherBoth(const uint8_t* source, const int32_t* record, int32_t half, __m128i* a,
                       __m128i* b) {
  const uint8_t* first = RecordShuffles<kWindows>(record, 0) + 16 * half;
  const uint8_t* second = RecordShuffles<kWindows>(record, 1) + 16 * half;
  __m128i window = Load16(source + record[half]);
  *a = _mm_shuffle_epi8(window, Load16(first));
  *b = _mm_shuffle_epi8(window, Load16(second));
  for (int w = 1; w < kWindows; ++w) {
    window = Load16(source + record[2 * w + half]);
    *a = _mm_or_si128(*a, _mm_shuffle_epi8(window, Load16(first + 32 * w)));
    *b = _mm_or_si128(*b, _mm_shuffle_epi8(window, Load16(second + 32 * w)));
  }
}

// The rows copy what they read of the tables into locals first: their
// stores may alias anything, which would make the compiler read the tables
// again after every store.
template <int kWindows>
void NearestRow(const uint8_t* source, uint8_t* dst, const NearestRowTables& t) {
  const int32_t bytes = t.count * t.bytesPerPixel;
  const int32_t* record = t.gather.pairs;
  const ptrdiff_t recordInts = t.gather.recordInts;
  int32_t c = 0;
  for (; 16 * (c + 1) <= bytes; ++c) {
    Store16(dst + 16 * static_cast<ptrdiff_t>(c), Gather<kWindows>(source, record, c & 1));
    if (c & 1) record += recordInts;
  }
  const int32_t rest = bytes - 16 * c;
  // Tail: a whole chunk, stored only in the row.
  if (rest > 0) StoreFirst16(dst + 16 * static_cast<ptrdiff_t>(c), Gather<kWindows>(source, record, c & 1), rest);
}

// The gather program holds the bytes of either pixel size.
inline void NearestRowOfProgram(const uint8_t* source, uint8_t* dst, const NearestRowTables& t) {
  switch (t.gather.windows) {
    case 1: NearestRow<1>(source, dst, t); break;
    case 2: NearestRow<2>(source, dst, t); break;
    case 3: NearestRow<3>(source, dst, t); break;
    default: NearestRow<4>(source, dst, t); break;
  }
}

void ScaleNearest24Row_SSSE3(const uint8_t* source, uint8_t* dst, const NearestRowTables& t) {
  NearestRowOfProgram(source, dst, t);
}

void ScaleNearest32Row_SSSE3(const uint8_t* source, uint8_t* dst, const NearestRowTables& t) {
  NearestRowOfProgram(source, dst, t);
}

// h = a + floor(d * wx / 256) per byte. pmaddubsw multiplies the unsigned
// weight of the even (then odd) bytes by the signed difference; bits 8..15
// of each product are the floored quotient modulo 256.
template <int kWindows>
void Across32(const uint8_t* source, uint8_t* cache, const AcrossTables& t) {
  const __m128i highBytes = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
  const int32_t chunks = t.gather.chunks;
  const int32_t* record = t.gather.pairs;
  const ptrdiff_t recordInts = t.gather.recordInts;
  const uint8_t* lanes8 = t.lanes8;
  for (int32_t c = 0; c < chunks; ++c) {
    __m128i a, b;
    GatherBoth<kWindows>(source, record, c & 1, &a, &b);
    if (c & 1) record += recordInts;
    const __m128i d = _mm_sub_epi8(b, a);
    const __m128i evenWeights = Load16(lanes8 + 16 * static_cast<ptrdiff_t>(c));
    const __m128i oddWeights = _mm_slli_epi16(evenWeights, 8);
    const __m128i even = _mm_srli_epi16(_mm_maddubs_epi16(evenWeights, d), 8);
    const __m128i odd = _mm_and_si128(_mm_maddubs_epi16(oddWeights, d), highBytes);
    Store16(cache + 16 * static_cast<ptrdiff_t>(c), _mm_add_epi8(a, _mm_or_si128(even, odd)));
  }
}

void Bilinear32Across_SSSE3(const uint8_t* source, uint8_t* cache, const AcrossTables& t) {
  switch (t.gather.windows) {
    case 1: Across32<1>(source, cache, t); break;
    case 2: Across32<2>(source, cache, t); break;
    default: Across32<3>(source, cache, t); break;
  }
}

// sign(d) * ((|d| * m) >> 16) per byte, d the wrapped difference.
inline __m128i IntegerStep(__m128i d, __m128i mLow, __m128i mHigh) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i magnitude = _mm_abs_epi8(d);  // 128 for -128, read unsigned
  const __m128i t = _mm_packus_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(magnitude, zero), mLow),
                                     _mm_mulhi_epu16(_mm_unpackhi_epi8(magnitude, zero), mHigh));
  return _mm_sign_epi8(t, d);
}

template <int kWindows>
void Across24(const uint8_t* source, uint8_t* cache, const AcrossTables& t) {
  const int32_t chunks = t.gather.chunks;
  const int32_t* record = t.gather.pairs;
  const ptrdiff_t recordInts = t.gather.recordInts;
  const uint16_t* lanes16 = t.lanes16;
  for (int32_t c = 0; c < chunks; ++c) {
    __m128i a, b;
    GatherBoth<kWindows>(source, record, c & 1, &a, &b);
    if (c & 1) record += recordInts;
    const uint16_t* lanes = lanes16 + 32 * static_cast<ptrdiff_t>(c >> 1) + 8 * (c & 1);
    const __m128i step = IntegerStep(_mm_sub_epi8(b, a), Load16(lanes), Load16(lanes + 16));
    Store16(cache + 16 * static_cast<ptrdiff_t>(c), _mm_add_epi8(a, step));
  }
}

void Bilinear24Across_SSSE3(const uint8_t* source, uint8_t* cache, const AcrossTables& t) {
  switch (t.gather.windows) {
    case 1: Across24<1>(source, cache, t); break;
    case 2: Across24<2>(source, cache, t); break;
    default: Across24<3>(source, cache, t); break;
  }
}

// floor(N / 256) with N = h0 * (256 - wy) + h1 * wy, which equals
// h0 + floor((h1 - h0) * wy / 256). With both bytes biased by -128 the
// products fit pmaddubsw (weights 2 .. 255 unsigned, bytes signed) and the
// sum N - 32768 fits 16 bits; the bias comes off as 0x80 on the result.
inline __m128i Down32(__m128i h0, __m128i h1, __m128i weights) {
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i x0 = _mm_xor_si128(h0, bias);
  const __m128i x1 = _mm_xor_si128(h1, bias);
  const __m128i low = _mm_srli_epi16(_mm_maddubs_epi16(weights, _mm_unpacklo_epi8(x0, x1)), 8);
  const __m128i high = _mm_srli_epi16(_mm_maddubs_epi16(weights, _mm_unpackhi_epi8(x0, x1)), 8);
  return _mm_xor_si128(_mm_packus_epi16(low, high), bias);
}

inline __m128i Down24(__m128i h0, __m128i h1, __m128i m) {
  return _mm_add_epi8(h0, IntegerStep(_mm_sub_epi8(h1, h0), m, m));
}

template <__m128i (*Blend)(__m128i, __m128i, __m128i)>
void DownRow16(const DownRow& row, __m128i weight) {
  const uint8_t* row0 = row.row0;
  const uint8_t* row1 = row.row1;
  uint8_t* dst = row.dst;
  const int32_t bytes = row.bytes;
  int32_t k = 0;
  for (; k + 16 <= bytes; k += 16) {
    Store16(dst + k, Blend(Load16(row0 + k), Load16(row1 + k), weight));
  }
  // The cache rows are padded; the row is not.
  if (k < bytes) StoreFirst16(dst + k, Blend(Load16(row0 + k), Load16(row1 + k), weight), bytes - k);
}

void Bilinear32Down_SSSE3(const DownRow& row) {
  if (row.weight == 0) {  // 256 - 0 does not fit a byte; the blend is h0 itself
    RowCopy_SSE2(row.dst, row.row0, static_cast<size_t>(row.bytes));
    return;
  }
  DownRow16<Down32>(row, _mm_set1_epi16(static_cast<int16_t>((row.weight << 8) | (256 - row.weight))));
}

void Bilinear24Down_SSSE3(const DownRow& row) {
  DownRow16<Down24>(row, _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(row.weight))));
}

// The three-byte rows whose weight is not proven: the SSE2 ones.
constexpr LevelKernels BuildKernelsSSSE3() {
  LevelKernels k;
  k.nearest24 = &ScaleNearest24Row_SSSE3;
  k.nearest32 = &ScaleNearest32Row_SSSE3;
  k.across24 = &Bilinear24Across_SSSE3;
  k.across32 = &Bilinear32Across_SSSE3;
  k.down24 = &Bilinear24Down_SSSE3;
  k.down32 = &Bilinear32Down_SSSE3;
  k.nearestGathers = true;
  k.acrossGathers = true;
  return k;
}

constexpr LevelKernels kKernelsSSSE3 = BuildKernelsSSSE3();

}  // namespace

const LevelKernels* KernelsSSSE3() { return &kKernelsSSSE3; }

}  // namespace corvantis

#else

namespace corvantis {
const LevelKernels* KernelsSSSE3() { return nullptr; }
}  // namespace corvantis

#endif  // CORVANTIS_SIMD_SSSE3_HERE
