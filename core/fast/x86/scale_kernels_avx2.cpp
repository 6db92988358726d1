// AVX2 rows over the preparation's tables: the SSSE3 rows with two chunks
// per register, one in each 128-bit lane (every shuffle, unpack and pack of
// AVX2 stays inside its lane, so each lane works as the SSSE3 row does).
// Byte for byte the same as the rows of scale_kernels_c.cpp. The build
// compiles this file for AVX2; it runs only where the processor has it.
#include "core/fast/row_copy.h"
#include "core/fast/scale_kernels.h"
#include "core/fast/simd_build.h"

#if CORVANTIS_SIMD_AVX2_HERE

#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "core/fast/x86/store_first.h"

namespace corvantis {
namespace {

inline __m128i Load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline __m256i Load32(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
inline void Store32(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// Two 16-byte windows, one per lane.
inline __m256i LoadWindows(const uint8_t* low, const uint8_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(low)), Load16(high), 1);
}

// The shuffles of one column in a chunk pair's record (set 0: the first
// column, 1: the second); window w's are at 32 * w.
template <int kWindows>
inline const uint8_t* RecordShuffles(const int32_t* record, int set) {
  return reinterpret_cast<const uint8_t*>(record + 2 * kWindows) + 32 * kWindows * set;
}

// A chunk pair of a destination row, by its record.
template <int kWindows>
inline __m256i Gather(const uint8_t* source, const int32_t* record) {
  // Rows come from memory one after another; fetching ahead keeps the
  // loads from waiting on it. (A prefetch past the frame does not fault.)
  _mm_prefetch(reinterpret_cast<const char*>(source + record[0]) + 1024, _MM_HINT_T0);
  const uint8_t* shuffles = RecordShuffles<kWindows>(record, 0);
  __m256i v = _mm256_shuffle_epi8(LoadWindows(source + record[0], source + record[1]), Load32(shuffles));
  for (int w = 1; w < kWindows; ++w) {
    v = _mm256_or_si256(v, _mm256_shuffle_epi8(LoadWindows(source + record[2 * w], source + record[2 * w + 1]),
                                               Load32(shuffles + 32 * w)));
  }
  return v;
}

template <int kWindows>
inline void GatherBoth(const uint8_t* source, const int32_t* record, __m256i* a, __m256i* b) {
  _mm_prefetch(reinterpret_cast<const char*>(source + record[0]) + 1024, _MM_HINT_T0);
  const uint8_t* first = RecordShuffles<kWindows>(record, 0);
  const uint8_t* second = RecordShuffles<kWindows>(record, 1);
  __m256i windows = LoadWindows(source + record[0], source + record[1]);
  *a = _mm256_shuffle_epi8(windows, Load32(first));
  *b = _mm256_shuffle_epi8(windows, Load32(second));
  for (int w = 1; w < kWindows; ++w) {
    windows = LoadWindows(source + record[2 * w], source + record[2 * w + 1]);
    *a = _mm256_or_si256(*a, _mm256_shuffle_epi8(windows, Load32(first + 32 * w)));
    *b = _mm256_or_si256(*b, _mm256_shuffle_epi8(windows, Load32(second + 32 * w)));
  }
}

// The first n bytes of v (0 < n < 32) at dst, in stores of fixed size.
inline void StoreFirst(uint8_t* dst, __m256i v, int32_t n) {
  __m128i part = _mm256_castsi256_si128(v);
  if (n >= 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), part);
    part = _mm256_extracti128_si256(v, 1);
    dst += 16;
    n -= 16;
  }
  StoreFirst16(dst, part, n);
}

// The rows copy what they read of the tables into locals first: their
// stores may alias anything, which would make the compiler read the tables
// again after every store.
template <int kWindows>
void NearestRow(const uint8_t* source, uint8_t* dst, const NearestRowTables& t) {
  const int32_t bytes = t.count * t.bytesPerPixel;
  const int32_t* record = t.gather.pairs;
  const ptrdiff_t recordInts = t.gather.recordInts;
  // Pointers walked to an end, as in Nearest32Row.
  uint8_t* const end = dst + 32 * static_cast<ptrdiff_t>(bytes / 32);
  for (; dst != end; dst += 32, record += recordInts) Store32(dst, Gather<kWindows>(source, record));
  // Tail: a whole chunk pair (the program has it), stored only in the row.
  if (bytes % 32 != 0) StoreFirst(dst, Gather<kWindows>(source, record), bytes % 32);
}

// A chunk pair from its two windows: each window's halves shuffled in
// their lanes, then the low lanes and the high lanes joined.
inline __m256i WindowPair(const uint8_t* source, const int32_t* record) {
  _mm_prefetch(reinterpret_cast<const char*>(source + record[0]) + 1024, _MM_HINT_T0);  // as in Gather
  const uint8_t* shuffles = reinterpret_cast<const uint8_t*>(record + 2);
  const __m256i a = _mm256_shuffle_epi8(Load32(source + record[0]), Load32(shuffles));
  const __m256i b = _mm256_shuffle_epi8(Load32(source + record[1]), Load32(shuffles + 32));
  return _mm256_or_si256(_mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(a, b, 0x31));
}

void ScaleNearestWindow24Row_AVX2(const uint8_t* source, uint8_t* dst, const NearestRowTables& t) {
  const int32_t bytes = t.count * t.bytesPerPixel;
  const int32_t* record = t.window.pairs;
  uint8_t* const end = dst + 32 * static_cast<ptrdiff_t>(bytes / 32);
  for (; dst != end; dst += 32, record += kWindowRecordInts) Store32(dst, WindowPair(source, record));
  // Tail: a whole chunk pair (the program has it), stored only in the row.
  if (bytes % 32 != 0) StoreFirst(dst, WindowPair(source, record), bytes % 32);
}

void ScaleNearest24Row_AVX2(const uint8_t* source, uint8_t* dst, const NearestRowTables& t) {
  switch (t.gather.windows) {
    case 1: NearestRow<1>(source, dst, t); break;
    case 2: NearestRow<2>(source, dst, t); break;
    case 3: NearestRow<3>(source, dst, t); break;
    default: NearestRow<4>(source, dst, t); break;
  }
}

// Eight four-byte pixels by their lanes from one or two source windows.
template <int kWindows>
inline __m256i Pick(__m256i low, __m256i high, __m256i lanes) {
  const __m256i a = _mm256_permutevar8x32_epi32(low, lanes);
  if (kWindows == 1) return a;
  const __m256i b = _mm256_permutevar8x32_epi32(high, lanes);
  // Bit 31 of the lane index picks the second window.
  return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b),
                                              _mm256_castsi256_ps(lanes)));
}

template <int kWindows>
inline void LoadWindows32(const uint8_t* source, const PermuteProgram& p, int32_t b,
                          __m256i* low, __m256i* high) {
  const uint8_t* w = source + 4 * static_cast<ptrdiff_t>(p.bases[b]);
  _mm_prefetch(reinterpret_cast<const char*>(w) + 1024, _MM_HINT_T0);  // as in Gather
  *low = Load32(w);
  *high = kWindows == 2 ? Load32(w + 32) : *low;
}

// Eight destination pixels from the windows at source pixel `base`.
template <int kWindows>
inline __m256i Block32(const uint8_t* source, int32_t base, const int32_t* lanes) {
  const uint8_t* w = source + 4 * static_cast<ptrdiff_t>(base);
  _mm_prefetch(reinterpret_cast<const char*>(w) + 1024, _MM_HINT_T0);  // as in Gather
  const __m256i low = Load32(w);
  return Pick<kWindows>(low, kWindows == 2 ? Load32(w + 32) : low, Load32(lanes));
}

// The row walks its pointers instead of indexing by block: the 32-bit build
// then keeps all of them in registers.
template <int kWindows>
void Nearest32Row(const uint8_t* source, uint8_t* dst, const NearestRowTables& t) {
  const int32_t* base = t.permute.bases;
  const int32_t* lanes = t.permute.first;
  const int32_t count = t.count;
  const int32_t* const end = base + count / 8;
  for (; base != end; ++base, lanes += 8, dst += 32) Store32(dst, Block32<kWindows>(source, *base, lanes));
  // Tail: the last block (the program has it), stored only in its pixels.
  if (count % 8 != 0) StoreFirst(dst, Block32<kWindows>(source, *base, lanes), 4 * (count % 8));
}

void ScaleNearest32Row_AVX2(const uint8_t* source, uint8_t* dst, const NearestRowTables& t) {
  if (t.permute.windows == 1) {
    Nearest32Row<1>(source, dst, t);
  } else {
    Nearest32Row<2>(source, dst, t);
  }
}

// h = a + floor(d * wx / 256) per byte, as in the SSSE3 row: pmaddubsw of
// the even-byte weights, then of the odd-byte weights, bits 8..15 of each
// product. The cache row has room for every whole block.
template <int kWindows>
void Across32(const uint8_t* source, uint8_t* cache, const AcrossTables& t) {
  const __m256i highBytes = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
  const PermuteProgram p = t.permute;
  const uint8_t* lanes8 = t.lanes8;
  for (int32_t b = 0; b < p.blocks; ++b) {
    __m256i low, high;
    LoadWindows32<kWindows>(source, p, b, &low, &high);
    const __m256i a = Pick<kWindows>(low, high, Load32(p.first + 8 * b));
    const __m256i d = _mm256_sub_epi8(Pick<kWindows>(low, high, Load32(p.second + 8 * b)), a);
    const __m256i evenWeights = Load32(lanes8 + 32 * static_cast<ptrdiff_t>(b));
    const __m256i oddWeights = _mm256_slli_epi16(evenWeights, 8);
    const __m256i even = _mm256_srli_epi16(_mm256_maddubs_epi16(evenWeights, d), 8);
    const __m256i odd = _mm256_and_si256(_mm256_maddubs_epi16(oddWeights, d), highBytes);
    Store32(cache + 32 * static_cast<ptrdiff_t>(b), _mm256_add_epi8(a, _mm256_or_si256(even, odd)));
  }
}

void Bilinear32Across_AVX2(const uint8_t* source, uint8_t* cache, const AcrossTables& t) {
  if (t.permute.windows == 1) {
    Across32<1>(source, cache, t);
  } else {
    Across32<2>(source, cache, t);
  }
}

inline __m256i IntegerStep(__m256i d, __m256i mLow, __m256i mHigh) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i magnitude = _mm256_abs_epi8(d);
  const __m256i t = _mm256_packus_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(magnitude, zero), mLow),
                                        _mm256_mulhi_epu16(_mm256_unpackhi_epi8(magnitude, zero), mHigh));
  return _mm256_sign_epi8(t, d);
}

// The same with one weight for every byte, without unpacks: the even bytes
// and the odd bytes of the magnitudes each sit alone in a 16-bit lane.
inline __m256i IntegerStepUniform(__m256i d, __m256i m) {
  const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
  const __m256i magnitude = _mm256_abs_epi8(d);
  const __m256i even = _mm256_mulhi_epu16(_mm256_and_si256(magnitude, lowBytes), m);
  const __m256i odd = _mm256_slli_epi16(_mm256_mulhi_epu16(_mm256_srli_epi16(magnitude, 8), m), 8);
  return _mm256_sign_epi8(_mm256_or_si256(even, odd), d);
}

template <int kWindows>
void Across24(const uint8_t* source, uint8_t* cache, const AcrossTables& t) {
  const int32_t chunks = t.gather.chunks;
  const int32_t* record = t.gather.pairs;
  const ptrdiff_t recordInts = t.gather.recordInts;
  const uint16_t* lanes16 = t.lanes16;
  for (int32_t c = 0; c < chunks; c += 2, record += recordInts) {
    __m256i a, b;
    GatherBoth<kWindows>(source, record, &a, &b);
    // lanes16 holds, per chunk pair, the low halves of both chunks and then
    // the high halves: exactly what the in-lane unpacks take.
    const uint16_t* lanes = lanes16 + 16 * static_cast<ptrdiff_t>(c);
    const __m256i step = IntegerStep(_mm256_sub_epi8(b, a), Load32(lanes), Load32(lanes + 16));
    Store32(cache + 16 * static_cast<ptrdiff_t>(c), _mm256_add_epi8(a, step));
  }
}

void Bilinear24Across_AVX2(const uint8_t* source, uint8_t* cache, const AcrossTables& t) {
  switch (t.gather.windows) {
    case 1: Across24<1>(source, cache, t); break;
    case 2: Across24<2>(source, cache, t); break;
    default: Across24<3>(source, cache, t); break;
  }
}

inline __m256i Down32(__m256i h0, __m256i h1, __m256i weights) {
  const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i x0 = _mm256_xor_si256(h0, bias);
  const __m256i x1 = _mm256_xor_si256(h1, bias);
  const __m256i low = _mm256_srli_epi16(_mm256_maddubs_epi16(weights, _mm256_unpacklo_epi8(x0, x1)), 8);
  const __m256i high = _mm256_srli_epi16(_mm256_maddubs_epi16(weights, _mm256_unpackhi_epi8(x0, x1)), 8);
  return _mm256_xor_si256(_mm256_packus_epi16(low, high), bias);
}

inline __m256i Down24(__m256i h0, __m256i h1, __m256i m) {
  return _mm256_add_epi8(h0, IntegerStepUniform(_mm256_sub_epi8(h1, h0), m));
}

template <__m256i (*Blend)(__m256i, __m256i, __m256i)>
void DownRow32(const DownRow& row, __m256i weight) {
  const uint8_t* row0 = row.row0;
  const uint8_t* row1 = row.row1;
  uint8_t* dst = row.dst;
  const int32_t bytes = row.bytes;
  int32_t k = 0;
  for (; k + 32 <= bytes; k += 32) {
    Store32(dst + k, Blend(Load32(row0 + k), Load32(row1 + k), weight));
  }
  // The cache rows are padded to 32 bytes; the row is not.
  if (k < bytes) StoreFirst(dst + k, Blend(Load32(row0 + k), Load32(row1 + k), weight), bytes - k);
}

void Bilinear32Down_AVX2(const DownRow& row) {
  if (row.weight == 0) {
    RowCopy_AVX2(row.dst, row.row0, static_cast<size_t>(row.bytes));
    return;
  }
  DownRow32<Down32>(row, _mm256_set1_epi16(static_cast<int16_t>((row.weight << 8) | (256 - row.weight))));
}

void Bilinear24Down_AVX2(const DownRow& row) {
  DownRow32<Down24>(row, _mm256_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(row.weight))));
}

// Exact 2:1 columns (wx = 127): the across step of Across32 with that
// weight for every column.
inline __m256i AcrossHalf(__m256i a, __m256i b) {
  const __m256i highBytes = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
  const __m256i evenWeights = _mm256_set1_epi16(127);
  const __m256i oddWeights = _mm256_set1_epi16(127 << 8);
  const __m256i d = _mm256_sub_epi8(b, a);
  const __m256i even = _mm256_srli_epi16(_mm256_maddubs_epi16(evenWeights, d), 8);
  const __m256i odd = _mm256_and_si256(_mm256_maddubs_epi16(oddWeights, d), highBytes);
  return _mm256_add_epi8(a, _mm256_or_si256(even, odd));
}

// The blend across of eight columns from their 64 source bytes (c0 the
// even pixels, c1 the odd ones). shuffle_ps keeps to its lanes, so the
// columns come out in the order 0 1 4 5 | 2 3 6 7.
inline __m256i AcrossPairs(const uint8_t* source) {
  const __m256 low = _mm256_castsi256_ps(Load32(source));
  const __m256 high = _mm256_castsi256_ps(Load32(source + 32));
  return AcrossHalf(_mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))),
                    _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Columns 0 1 4 5 | 2 3 6 7 back into 0 .. 7.
inline __m256i ColumnOrder(__m256i v) {
  return _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 1, 2, 0));
}

constexpr ptrdiff_t kPairAhead = 1024;

// The pair rows fetch the lines of the next destination row's source rows
// while they blend this one: a whole row pair ahead, the lines are in the
// cache when that row comes, however long the memory takes (a fixed
// distance ahead in the same rows leaves them waiting on it).
inline void FetchAhead(const uint8_t* ahead0, const uint8_t* ahead1) {
  _mm_prefetch(reinterpret_cast<const char*>(ahead0), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(ahead1), _MM_HINT_T0);
}

// Eight destination pixels from the 64 bytes at row0 and at row1. kStream:
// dst is 32-byte aligned, and the store goes around the caches.
template <bool kDown, bool kStream>
inline void PairBlock(const uint8_t* row0, const uint8_t* row1, uint8_t* dst, __m256i weights) {
  __m256i v = AcrossPairs(row0);
  if (kDown) v = Down32(v, AcrossPairs(row1), weights);
  v = ColumnOrder(v);
  if (kStream) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(dst), v);
  } else {
    Store32(dst, v);
  }
}

// One row in blocks of eight columns (count >= 8). A tail is done by the
// block that ends with the row: it writes again what the block before
// wrote, with the same bytes.
template <bool kDown>
void PairsRow32(const DownRow& row, __m256i weights) {
  const uint8_t* row0 = row.row0;
  const uint8_t* row1 = row.row1;
  const uint8_t* ahead0 = row.ahead0;
  const uint8_t* ahead1 = row.ahead1;
  uint8_t* dst = row.dst;
  const int32_t count = row.bytes / 4;
  const uintptr_t misalignment = reinterpret_cast<uintptr_t>(dst) % 32;
  int32_t j = 0;
  if (row.stream && misalignment % 4 == 0) {
    // The blocks from the first column whose pixel starts a 32-byte line
    // on stream their stores; the first block and the last are stored
    // as usual.
    const int32_t lead = static_cast<int32_t>((32 - misalignment) % 32 / 4);
    if (lead > 0) PairBlock<kDown, false>(row0, row1, dst, weights);
    for (j = lead; j + 8 <= count; j += 8) {
      const ptrdiff_t k = 8 * static_cast<ptrdiff_t>(j);
      FetchAhead(ahead0 + k, ahead1 + k);
      PairBlock<kDown, true>(row0 + k, row1 + k, dst + 4 * static_cast<ptrdiff_t>(j), weights);
    }
    // Streamed stores are not ordered with the others: they are all out
    // before the row returns.
    _mm_sfence();
  } else {
    for (; j + 8 <= count; j += 8) {
      const ptrdiff_t k = 8 * static_cast<ptrdiff_t>(j);
      FetchAhead(ahead0 + k, ahead1 + k);
      PairBlock<kDown, false>(row0 + k, row1 + k, dst + 4 * static_cast<ptrdiff_t>(j), weights);
    }
  }
  if (j < count) {
    j = count - 8;
    const ptrdiff_t k = 8 * static_cast<ptrdiff_t>(j);
    FetchAhead(ahead0 + k + 32, ahead1 + k + 32);
    PairBlock<kDown, false>(row0 + k, row1 + k, dst + 4 * static_cast<ptrdiff_t>(j), weights);
  }
}

// row0 and row1 are the source rows at the first column's c0; bytes is
// 4 * count with count >= 8.
void Bilinear32Pairs_AVX2(const DownRow& row) {
  const __m256i weights =
      _mm256_set1_epi16(static_cast<int16_t>((row.weight << 8) | ((256 - row.weight) & 0xFF)));
  // Weight 0 gives h0 itself; 256 - 0 does not fit the byte of Down32.
  if (row.weight != 0) {
    PairsRow32<true>(row, weights);
  } else {
    PairsRow32<false>(row, weights);
  }
}

// Eight four-byte pixels, every second one of 64 source bytes.
inline void EvenBlock(const uint8_t* source, uint8_t* dst, int32_t j) {
  const ptrdiff_t k = 8 * static_cast<ptrdiff_t>(j);
  _mm_prefetch(reinterpret_cast<const char*>(source + k) + kPairAhead, _MM_HINT_T0);
  const __m256 low = _mm256_castsi256_ps(Load32(source + k));
  const __m256 high = _mm256_castsi256_ps(Load32(source + k + 32));
  const __m256i even = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
  Store32(dst + 4 * static_cast<ptrdiff_t>(j), ColumnOrder(even));
}

// t.offsets[j] = t.offsets[0] + 8j, count >= 8; reads 8 * count bytes
// from t.offsets[0] on. The tail as in Bilinear32Pairs_AVX2.
void ScaleNearestEven32Row_AVX2(const uint8_t* source, uint8_t* dst, const NearestRowTables& t) {
  const uint8_t* s = source + t.offsets[0];
  const int32_t count = t.count;
  int32_t j = 0;
  for (; j + 8 <= count; j += 8) EvenBlock(s, dst, j);
  if (j < count) EvenBlock(s, dst, count - 8);
}

// Three-byte nearest, every second pixel: each lane takes 48 source bytes
// (16 pixels) as three 16-byte pieces and keeps the bytes of the even
// pixels, destination bytes 0..15 of the lane from pieces 0 and 1, bytes
// 16..23 from pieces 1 and 2 (in the low half of a second register).
struct EvenSort24 {
  uint8_t head0[16], head1[16];  // bytes 0..15: from pieces 0 and 1
  uint8_t tail1[16], tail2[16];  // bytes 16..23: from pieces 1 and 2
};

constexpr uint8_t kNone = 0x80;  // not from this piece
constexpr EvenSort24 kEvenSort24 = {
    {0, 1, 2, 6, 7, 8, 12, 13, 14, kNone, kNone, kNone, kNone, kNone, kNone, kNone},
    {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, 2, 3, 4, 8, 9, 10, 14},
    {15, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
     kNone, kNone},
    {kNone, 0, 4, 5, 6, 10, 11, 12, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone},
};

// A 16-byte shuffle mask in both lanes.
inline __m256i Broadcast16(const uint8_t (&lane)[16]) {
  return _mm256_broadcastsi128_si256(Load16(lane));
}

// Sixteen destination pixels (48 bytes) from source bytes 6j .. 6j + 95.
inline void EvenBlock24(const uint8_t* source, uint8_t* dst, int32_t j, __m256i head0,
                        __m256i head1, __m256i tail1, __m256i tail2) {
  const uint8_t* s = source + 6 * static_cast<ptrdiff_t>(j);
  // Two lines ahead per block: a block takes one and a half.
  _mm_prefetch(reinterpret_cast<const char*>(s) + 1024, _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(s) + 1024 + 64, _MM_HINT_T0);
  const __m256i p0 = LoadWindows(s, s + 48);
  const __m256i p1 = LoadWindows(s + 16, s + 64);
  const __m256i p2 = LoadWindows(s + 32, s + 80);
  const __m256i head = _mm256_or_si256(_mm256_shuffle_epi8(p0, head0), _mm256_shuffle_epi8(p1, head1));
  const __m256i tail = _mm256_or_si256(_mm256_shuffle_epi8(p1, tail1), _mm256_shuffle_epi8(p2, tail2));
  uint8_t* d = dst + 3 * static_cast<ptrdiff_t>(j);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(head));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_castsi256_si128(tail));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 24), _mm256_extracti128_si256(head, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 40), _mm256_extracti128_si256(tail, 1));
}

// t.offsets[j] = t.offsets[0] + 6j, count >= 16; reads 6 * count bytes
// from t.offsets[0] on. The tail as in ScaleNearestEven32Row_AVX2.
void ScaleNearestEven24Row_AVX2(const uint8_t* source, uint8_t* dst, const NearestRowTables& t) {
  const uint8_t* s = source + t.offsets[0];
  const int32_t count = t.count;
  const EvenSort24& q = kEvenSort24;
  const __m256i head0 = Broadcast16(q.head0), head1 = Broadcast16(q.head1);
  const __m256i tail1 = Broadcast16(q.tail1), tail2 = Broadcast16(q.tail2);
  int32_t j = 0;
  for (; j + 16 <= count; j += 16) EvenBlock24(s, dst, j, head0, head1, tail1, tail2);
  if (j < count) EvenBlock24(s, dst, count - 16, head0, head1, tail1, tail2);
}

// Three-byte exact 2:1 columns. Each lane takes 48 source bytes (16
// pixels, 8 destination pixels) as three 16-byte pieces and sorts them into
// the bytes of the even pixels (a) and of the odd ones (b): destination
// bytes 0..15 of the lane in one register, 16..23 in the low half of
// another, whose high half holds the same bytes of the other source row,
// so that one blend serves both rows there.
struct Pieces24 {
  __m256i p0, p1, p2;
};

inline Pieces24 LoadPieces24(const uint8_t* s) {
  return {LoadWindows(s, s + 48), LoadWindows(s + 16, s + 64), LoadWindows(s + 32, s + 80)};
}

// Shuffles of the pieces, the same in both lanes.
struct Sort24 {
  uint8_t a0[16], a1[16];                  // a, bytes 0..15: from pieces 0 and 1
  uint8_t b0[16], b1[16], b2[16];          // b, bytes 0..15: from pieces 0, 1 and 2
  uint8_t ta1[2][16], ta2[2][16];          // a, bytes 16..23 of row 0 / row 1: pieces 1, 2
  uint8_t tb2[2][16];                      // b, bytes 16..23: piece 2
};

constexpr uint8_t X = 0x80;  // not from this piece
constexpr Sort24 kSort24 = {
    {0, 1, 2, 6, 7, 8, 12, 13, 14, X, X, X, X, X, X, X},
    {X, X, X, X, X, X, X, X, X, 2, 3, 4, 8, 9, 10, 14},
    {3, 4, 5, 9, 10, 11, 15, X, X, X, X, X, X, X, X, X},
    {X, X, X, X, X, X, X, 0, 1, 5, 6, 7, 11, 12, 13, X},
    {X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, 1},
    {{15, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X},
     {X, X, X, X, X, X, X, X, 15, X, X, X, X, X, X, X}},
    {{X, 0, 4, 5, 6, 10, 11, 12, X, X, X, X, X, X, X, X},
     {X, X, X, X, X, X, X, X, X, 0, 4, 5, 6, 10, 11, 12}},
    {{2, 3, 7, 8, 9, 13, 14, 15, X, X, X, X, X, X, X, X},
     {X, X, X, X, X, X, X, X, 2, 3, 7, 8, 9, 13, 14, 15}},
};

// Each shuffle in both lanes, so that it is one 32-byte operand of the
// byte shuffle (no broadcast in the loop: the 16 registers do not hold them
// all).
struct BothLanes {
  alignas(32) uint8_t bytes[32];
};

constexpr BothLanes Both(const uint8_t (&lane)[16]) {
  BothLanes m{};
  for (int i = 0; i < 32; ++i) m.bytes[i] = lane[i % 16];
  return m;
}

struct WideSort24 {
  BothLanes a0, a1, b0, b1, b2, ta1[2], ta2[2], tb2[2];
};

constexpr WideSort24 kWideSort24 = {
    Both(kSort24.a0),     Both(kSort24.a1),     Both(kSort24.b0),     Both(kSort24.b1),
    Both(kSort24.b2),     {Both(kSort24.ta1[0]), Both(kSort24.ta1[1])},
    {Both(kSort24.ta2[0]), Both(kSort24.ta2[1])}, {Both(kSort24.tb2[0]), Both(kSort24.tb2[1])},
};

inline __m256i Shuffle(__m256i v, const BothLanes& m) {
  return _mm256_shuffle_epi8(v, Load32(m.bytes));
}

inline __m256i Blend24(__m256i a, __m256i b, __m256i m) {
  return _mm256_add_epi8(a, IntegerStepUniform(_mm256_sub_epi8(b, a), m));
}

// The integer step of the half weight, trunc(d / 2) per signed byte: the
// magnitude halved, without the multiplies (a 16-bit shift carries bit 0 of
// each odd byte into bit 7 of the even one; the mask drops it).
inline __m256i Blend24Half(__m256i a, __m256i b) {
  const __m256i d = _mm256_sub_epi8(b, a);
  const __m256i halved =
      _mm256_and_si256(_mm256_srli_epi16(_mm256_abs_epi8(d), 1), _mm256_set1_epi8(0x7F));
  return _mm256_add_epi8(a, _mm256_sign_epi8(halved, d));
}

// Sixteen destination pixels (48 bytes) from the 96 source bytes at row0
// and row1. Across, every column blends with the half weight; down, the
// row's weight my, or the half weight itself when kHalfDown.
template <bool kHalfDown>
inline void Pair24Block(const uint8_t* row0, const uint8_t* row1, uint8_t* dst, __m256i my) {
  const Pieces24 v0 = LoadPieces24(row0);
  const Pieces24 v1 = LoadPieces24(row1);
  const WideSort24& q = kWideSort24;
  const __m256i h0 = Blend24Half(_mm256_or_si256(Shuffle(v0.p0, q.a0), Shuffle(v0.p1, q.a1)),
                                 _mm256_or_si256(_mm256_or_si256(Shuffle(v0.p0, q.b0), Shuffle(v0.p1, q.b1)),
                                                 Shuffle(v0.p2, q.b2)));
  const __m256i h1 = Blend24Half(_mm256_or_si256(Shuffle(v1.p0, q.a0), Shuffle(v1.p1, q.a1)),
                                 _mm256_or_si256(_mm256_or_si256(Shuffle(v1.p0, q.b0), Shuffle(v1.p1, q.b1)),
                                                 Shuffle(v1.p2, q.b2)));
  const __m256i ta = _mm256_or_si256(
      _mm256_or_si256(Shuffle(v0.p1, q.ta1[0]), Shuffle(v0.p2, q.ta2[0])),
      _mm256_or_si256(Shuffle(v1.p1, q.ta1[1]), Shuffle(v1.p2, q.ta2[1])));
  const __m256i tb = _mm256_or_si256(Shuffle(v0.p2, q.tb2[0]), Shuffle(v1.p2, q.tb2[1]));
  const __m256i ht = Blend24Half(ta, tb);  // row 0 in the low half, row 1 in the high half
  const __m256i ht1 = _mm256_srli_si256(ht, 8);
  const __m256i head = kHalfDown ? Blend24Half(h0, h1) : Blend24(h0, h1, my);
  const __m256i tail = kHalfDown ? Blend24Half(ht, ht1) : Blend24(ht, ht1, my);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(head));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm256_castsi256_si128(tail));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 24), _mm256_extracti128_si256(head, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 40), _mm256_extracti128_si256(tail, 1));
}

// bytes is 3 * count with count >= 16; the tail as in Bilinear32Pairs_AVX2.
template <bool kHalfDown>
void Pairs24Row(const DownRow& row) {
  const uint8_t* row0 = row.row0;
  const uint8_t* row1 = row.row1;
  uint8_t* dst = row.dst;
  const int32_t count = row.bytes / 3;
  const __m256i my = _mm256_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(row.weight)));
  const uint8_t* ahead0 = row.ahead0;
  const uint8_t* ahead1 = row.ahead1;
  int32_t j = 0;
  for (; j + 16 <= count; j += 16) {
    // A block reads 96 bytes of each row: its lines start at most 64 bytes apart.
    const ptrdiff_t k = 6 * static_cast<ptrdiff_t>(j);
    FetchAhead(ahead0 + k, ahead1 + k);
    FetchAhead(ahead0 + k + 64, ahead1 + k + 64);
    Pair24Block<kHalfDown>(row0 + k, row1 + k, dst + 3 * static_cast<ptrdiff_t>(j), my);
  }
  if (j < count) {
    j = count - 16;
    const ptrdiff_t k = 6 * static_cast<ptrdiff_t>(j);
    FetchAhead(ahead0 + k + 64, ahead1 + k + 64);
    Pair24Block<kHalfDown>(row0 + k, row1 + k, dst + 3 * static_cast<ptrdiff_t>(j), my);
  }
}

// An exact 2:1 stretch gives every row the half weight too.
void Bilinear24Pairs_AVX2(const DownRow& row) {
  if (row.weight == kHalfWeight) {
    Pairs24Row<true>(row);
  } else {
    Pairs24Row<false>(row);
  }
}

// The four-byte rows permute 32-bit lanes; the three-byte rows gather
// bytes. The three-byte rows whose weight is not proven: the SSE2 ones.
constexpr LevelKernels BuildKernelsAVX2() {
  LevelKernels k;
  k.nearest24 = &ScaleNearest24Row_AVX2;
  k.nearest32 = &ScaleNearest32Row_AVX2;
  k.across24 = &Bilinear24Across_AVX2;
  k.across32 = &Bilinear32Across_AVX2;
  k.down24 = &Bilinear24Down_AVX2;
  k.down32 = &Bilinear32Down_AVX2;
  k.nearestGathers = true;
  k.acrossGathers = true;
  k.permutes = true;
  k.evenPixels32 = &ScaleNearestEven32Row_AVX2;
  k.evenPixels24 = &ScaleNearestEven24Row_AVX2;
  k.window24 = &ScaleNearestWindow24Row_AVX2;
  k.pairs32 = &Bilinear32Pairs_AVX2;
  k.pairs24 = &Bilinear24Pairs_AVX2;
  return k;
}

constexpr LevelKernels kKernelsAVX2 = BuildKernelsAVX2();

}  // namespace

const LevelKernels* KernelsAVX2() { return &kKernelsAVX2; }

}  // namespace corvantis

#else

namespace corvantis {
const LevelKernels* KernelsAVX2() { return nullptr; }
}  // namespace corvantis

#endif  // CORVANTIS_SIMD_AVX2_HERE
