// AVX-512 rows over the preparation's tables (F, BW, VL, VBMI): the
// three-byte rows, whose byte permutes across a whole 64-byte register (or
// two) do what the AVX2 rows do with a shuffle per 16-byte window and the
// ors that join them. Byte for byte the same as the rows of
// scale_kernels_c.cpp. A null member declines to the AVX2 row: the
// four-byte rows stay there, since where 512-bit arithmetic runs at the
// rate of two 256-bit operations only the permutes that replace several
// shuffles gain (the tried four-byte rows measured no faster).
#include "core/fast/scale_kernels.h"
#include "core/fast/simd_build.h"

#if CORVANTIS_SIMD_AVX512_HERE

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace corvantis {
namespace {

inline __m512i Load64(const void* p) { return _mm512_loadu_si512(p); }
inline void Store64(void* p, __m512i v) { _mm512_storeu_si512(p, v); }

// The mask of the first n bytes of a register (none for n <= 0, all for
// n >= 64), from a table: the 32-bit build has no 64-bit register to shift
// one in. 64 bytes of 0xFF, then 64 zeros.
alignas(64) constexpr uint8_t kFirstBytes[128] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline __mmask64 FirstBytes(int32_t n) {
  n = n < 0 ? 0 : n > 64 ? 64 : n;
  return _mm512_movepi8_mask(Load64(kFirstBytes + 64 - n));
}

// Bytes of one 64-byte window by their indexes. (The plain intrinsic starts
// from an undefined register, which GCC's own header then warns about.)
inline __m512i Permute64(__m512i index, __m512i window) {
  return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, window);
}

// A chunk of 64 destination bytes from its window.
template <int kWindows>
inline __m512i WideChunk(const uint8_t* window, const uint8_t* indexes) {
  // Rows come from memory one after another; fetching ahead keeps the
  // loads from waiting on it. (A prefetch past the frame does not fault.)
  _mm_prefetch(reinterpret_cast<const char*>(window) + 1024, _MM_HINT_T0);
  const __m512i index = _mm512_load_si512(indexes);
  if (kWindows == 1) return Permute64(index, Load64(window));
  return _mm512_permutex2var_epi8(Load64(window), index, Load64(window + 64));
}

// The rows copy what they read of the tables into locals first: their
// stores may alias anything, which would make the compiler read the tables
// again after every store.
template <int kWindows>
void WideWindow24Row(const uint8_t* source, uint8_t* dst, const NearestRowTables& t) {
  const int32_t bytes = t.count * t.bytesPerPixel;
  const int32_t* offset = t.wide.offsets;
  const uint8_t* indexes = t.wide.first;
  uint8_t* const end = dst + kWideChunkBytes * static_cast<ptrdiff_t>(bytes / kWideChunkBytes);
  for (; dst != end; dst += kWideChunkBytes, ++offset, indexes += kWideChunkBytes) {
    Store64(dst, WideChunk<kWindows>(source + *offset, indexes));
  }
  // Tail: the last chunk, stored only in the row.
  if (bytes % kWideChunkBytes != 0) {
    _mm512_mask_storeu_epi8(dst, FirstBytes(bytes % kWideChunkBytes),
                            WideChunk<kWindows>(source + *offset, indexes));
  }
}

void ScaleNearestWideWindow24Row_AVX512(const uint8_t* source, uint8_t* dst,
                                        const NearestRowTables& t) {
  if (t.wide.windows == 1) {
    WideWindow24Row<1>(source, dst, t);
  } else {
    WideWindow24Row<2>(source, dst, t);
  }
}

// Three-byte nearest, every second pixel: a block of 64 destination pixels
// (192 bytes, three registers) from 384 source bytes. Destination byte b
// is source byte 6 * (b / 3) + b % 3; register r of the block takes its
// bytes from the 128 source bytes at 127r on.
struct EvenPermutes24 {
  alignas(64) uint8_t index[3][64];
};

constexpr EvenPermutes24 MakeEvenPermutes24() {
  EvenPermutes24 p{};
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 64; ++k) {
      const int b = 64 * r + k;
      p.index[r][k] = static_cast<uint8_t>(6 * (b / 3) + b % 3 - 127 * r);
    }
  }
  return p;
}

constexpr EvenPermutes24 kEvenPermutes24 = MakeEvenPermutes24();
constexpr int32_t kEvenWindowStep = 127;

// A block from source bytes s on. kTail: only the first `pixels` pixels
// (fewer than 64), reading only the 6 * pixels source bytes from s on.
template <bool kTail>
inline void EvenBlock24(const uint8_t* s, uint8_t* d, int32_t pixels, const __m512i (&index)[3]) {
  _mm_prefetch(reinterpret_cast<const char*>(s) + 1024, _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(s) + 1024 + 128, _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(s) + 1024 + 256, _MM_HINT_T0);
  for (int r = 0; r < 3; ++r) {
    const uint8_t* w = s + kEvenWindowStep * r;
    if (!kTail) {
      Store64(d + 64 * r, _mm512_permutex2var_epi8(Load64(w), index[r], Load64(w + 64)));
      continue;
    }
    const int32_t readable = 6 * pixels - kEvenWindowStep * r;  // source bytes from w on
    const int32_t writable = 3 * pixels - 64 * r;               // destination bytes
    if (writable <= 0) break;
    const __m512i low = _mm512_maskz_loadu_epi8(FirstBytes(readable), w);
    const int32_t high = readable - 64;
    const __m512i upper = _mm512_maskz_loadu_epi8(FirstBytes(high), w + 64);
    _mm512_mask_storeu_epi8(d + 64 * r, FirstBytes(writable),
                            _mm512_permutex2var_epi8(low, index[r], upper));
  }
}

// t.offsets[j] = t.offsets[0] + 6j; reads 6 * count bytes from t.offsets[0] on.
void ScaleNearestEven24Row_AVX512(const uint8_t* source, uint8_t* dst, const NearestRowTables& t) {
  const uint8_t* s = source + t.offsets[0];
  const int32_t count = t.count;
  const __m512i index[3] = {_mm512_load_si512(kEvenPermutes24.index[0]),
                            _mm512_load_si512(kEvenPermutes24.index[1]),
                            _mm512_load_si512(kEvenPermutes24.index[2])};
  int32_t j = 0;
  for (; j + 64 <= count; j += 64) {
    EvenBlock24<false>(s + 6 * static_cast<ptrdiff_t>(j), dst + 3 * static_cast<ptrdiff_t>(j), 64,
                       index);
  }
  if (j < count) {
    EvenBlock24<true>(s + 6 * static_cast<ptrdiff_t>(j), dst + 3 * static_cast<ptrdiff_t>(j),
                      count - j, index);
  }
}

// The three-byte blends of the AVX2 rows with a 64-byte register: that
// row's sign_epi8 (which AVX-512 lacks) is the negation of the lanes whose
// difference is negative.
inline __m512i AddSigned(__m512i a, __m512i magnitude, __m512i d) {
  return _mm512_mask_sub_epi8(_mm512_add_epi8(a, magnitude), _mm512_movepi8_mask(d), a, magnitude);
}

// a + trunc(d * m / 65536) per byte, d = b - a read as a signed byte, with one
// 16-bit weight m for every byte: the even bytes and the odd bytes of the
// magnitudes each sit alone in a 16-bit lane.
inline __m512i Blend24Uniform(__m512i a, __m512i b, __m512i m) {
  const __m512i d = _mm512_sub_epi8(b, a);
  const __m512i magnitude = _mm512_abs_epi8(d);
  const __m512i even =
      _mm512_mulhi_epu16(_mm512_and_si512(magnitude, _mm512_set1_epi16(0x00FF)), m);
  const __m512i odd = _mm512_slli_epi16(_mm512_mulhi_epu16(_mm512_srli_epi16(magnitude, 8), m), 8);
  return AddSigned(a, _mm512_or_si512(even, odd), d);
}

// The half weight, trunc(d / 2), without the multiplies (a 16-bit shift
// carries bit 0 of each odd byte into bit 7 of the even one; the mask drops
// it).
inline __m512i Blend24Half(__m512i a, __m512i b) {
  const __m512i d = _mm512_sub_epi8(b, a);
  const __m512i halved =
      _mm512_and_si512(_mm512_srli_epi16(_mm512_abs_epi8(d), 1), _mm512_set1_epi8(0x7F));
  return AddSigned(a, halved, d);
}

// a + trunc(d * m / 65536) per byte with a weight per byte: the magnitudes
// unpacked to 16 bits in each 128-bit lane, as the AVX2 row does.
inline __m512i Blend24(__m512i a, __m512i b, __m512i mLow, __m512i mHigh) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i d = _mm512_sub_epi8(b, a);
  const __m512i magnitude = _mm512_abs_epi8(d);
  const __m512i t =
      _mm512_packus_epi16(_mm512_mulhi_epu16(_mm512_unpacklo_epi8(magnitude, zero), mLow),
                          _mm512_mulhi_epu16(_mm512_unpackhi_epi8(magnitude, zero), mHigh));
  return AddSigned(a, t, d);
}

// The blend across of one 64-byte chunk of the cache row.
template <int kWindows>
inline __m512i Across24Chunk(const uint8_t* window, const uint8_t* first, const uint8_t* second,
                             const uint16_t* lanes) {
  _mm_prefetch(reinterpret_cast<const char*>(window) + 1024, _MM_HINT_T0);  // as in WideChunk
  const __m512i low = Load64(window);
  const __m512i high = kWindows == 2 ? Load64(window + 64) : low;
  const __m512i a = kWindows == 2 ? _mm512_permutex2var_epi8(low, _mm512_load_si512(first), high)
                                  : Permute64(_mm512_load_si512(first), low);
  const __m512i b = kWindows == 2 ? _mm512_permutex2var_epi8(low, _mm512_load_si512(second), high)
                                  : Permute64(_mm512_load_si512(second), low);
  // lanes16 holds, per 64 cache bytes, the low halves of its four 16-byte
  // chunks and then their high halves: what the unpacks take.
  return Blend24(a, b, Load64(lanes), Load64(lanes + 32));
}

// The cache row in 64-byte chunks; the last chunk is stored only in the
// row's bytes (the cache rows are padded to 32 bytes, not 64).
template <int kWindows>
void Across24(const uint8_t* source, uint8_t* cache, const AcrossTables& t) {
  const int32_t bytes = t.count * 3;
  const int32_t* offset = t.wide.offsets;
  const uint8_t* first = t.wide.first;
  const uint8_t* second = t.wide.second;
  const uint16_t* lanes = t.lanes16;
  uint8_t* const end = cache + kWideChunkBytes * static_cast<ptrdiff_t>(bytes / kWideChunkBytes);
  for (; cache != end; cache += kWideChunkBytes, ++offset, first += kWideChunkBytes,
                       second += kWideChunkBytes, lanes += kWideChunkBytes) {
    Store64(cache, Across24Chunk<kWindows>(source + *offset, first, second, lanes));
  }
  if (bytes % kWideChunkBytes != 0) {
    _mm512_mask_storeu_epi8(cache, FirstBytes(bytes % kWideChunkBytes),
                            Across24Chunk<kWindows>(source + *offset, first, second, lanes));
  }
}

void Bilinear24Across_AVX512(const uint8_t* source, uint8_t* cache, const AcrossTables& t) {
  if (t.wide.windows == 1) {
    Across24<1>(source, cache, t);
  } else {
    Across24<2>(source, cache, t);
  }
}

// The last n bytes of a cache row (0 < n < 64) by masked loads: the cache
// rows are padded to 32 bytes, not 64.
inline __m512i LoadFirst(const uint8_t* p, int32_t n) {
  return _mm512_maskz_loadu_epi8(FirstBytes(n), p);
}

void Bilinear24Down_AVX512(const DownRow& row) {
  const uint8_t* row0 = row.row0;
  const uint8_t* row1 = row.row1;
  uint8_t* dst = row.dst;
  const int32_t bytes = row.bytes;
  const __m512i m = _mm512_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(row.weight)));
  int32_t k = 0;
  for (; k + 64 <= bytes; k += 64)
    Store64(dst + k, Blend24Uniform(Load64(row0 + k), Load64(row1 + k), m));
  if (k < bytes) {
    const int32_t n = bytes - k;
    _mm512_mask_storeu_epi8(dst + k, FirstBytes(n),
                            Blend24Uniform(LoadFirst(row0 + k, n), LoadFirst(row1 + k, n), m));
  }
}

// Three-byte exact 2:1 columns, in blocks of 64 destination pixels (192
// bytes, three registers) from 384 bytes of each source row. Destination
// byte b blends source bytes 6 * (b / 3) + b % 3 (a) and the one 3 bytes on
// (b). Register r takes a from the 128 bytes at 127r on and b from the 128
// at 127r + 3 on, except the last, whose b window ends with the block's 384
// bytes (at 256).
struct PairPermutes24 {
  alignas(64) uint8_t a[3][64];
  alignas(64) uint8_t b[3][64];
};

constexpr int32_t kPairWindowA[3] = {0, 127, 254};
constexpr int32_t kPairWindowB[3] = {3, 130, 256};

constexpr PairPermutes24 MakePairPermutes24() {
  PairPermutes24 p{};
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 64; ++k) {
      const int b = 64 * r + k;
      const int at = 6 * (b / 3) + b % 3;
      p.a[r][k] = static_cast<uint8_t>(at - kPairWindowA[r]);
      p.b[r][k] = static_cast<uint8_t>(at + 3 - kPairWindowB[r]);
    }
  }
  return p;
}

constexpr PairPermutes24 kPairPermutes24 = MakePairPermutes24();

// The 128 bytes of a window, through its permute. kTail: only the first
// `readable` bytes of the window are read (the rest are zero).
template <bool kTail>
inline __m512i Window128(const uint8_t* w, const uint8_t* index, int32_t readable) {
  if (!kTail) return _mm512_permutex2var_epi8(Load64(w), _mm512_load_si512(index), Load64(w + 64));
  const int32_t high = readable - 64;
  const __m512i low = _mm512_maskz_loadu_epi8(FirstBytes(readable), w);
  const __m512i upper = _mm512_maskz_loadu_epi8(FirstBytes(high), w + 64);
  return _mm512_permutex2var_epi8(low, _mm512_load_si512(index), upper);
}

// The pair rows fetch the lines of the next destination row's source rows
// while they blend this one, as the AVX2 rows do.
inline void FetchAhead(const uint8_t* ahead0, const uint8_t* ahead1) {
  _mm_prefetch(reinterpret_cast<const char*>(ahead0), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(ahead1), _MM_HINT_T0);
}

// One block at row0 and row1 to dst. Across, every column blends with the
// half weight; down, the row's weight my, or the half weight itself when
// kHalfDown. A tail block (kTail) writes only the first `pixels` (fewer
// than 64) destination pixels and reads only the first 6 * pixels bytes of
// each row.
template <bool kHalfDown, bool kTail>
inline void Pair24Block(const uint8_t* row0, const uint8_t* row1, uint8_t* dst, __m512i my,
                        int32_t pixels, const uint8_t* ahead0, const uint8_t* ahead1) {
  const PairPermutes24& q = kPairPermutes24;
  // Kept a loop: unrolled, the compiler gathers all the fetches of the block
  // at its start, and the rows wait on the memory longer.
#pragma GCC unroll 1
  for (int r = 0; r < 3; ++r) {
    const int32_t writable = 3 * pixels - 64 * r;
    if (kTail && writable <= 0) break;
    // Each register's part of the block reads two lines of each row.
    FetchAhead(ahead0 + 128 * r, ahead1 + 128 * r);
    FetchAhead(ahead0 + 128 * r + 64, ahead1 + 128 * r + 64);
    const int32_t wa = kPairWindowA[r], wb = kPairWindowB[r];
    const int32_t ra = 6 * pixels - wa, rb = 6 * pixels - wb;  // readable bytes (kTail)
    const __m512i h0 = Blend24Half(Window128<kTail>(row0 + wa, q.a[r], ra),
                                   Window128<kTail>(row0 + wb, q.b[r], rb));
    const __m512i h1 = Blend24Half(Window128<kTail>(row1 + wa, q.a[r], ra),
                                   Window128<kTail>(row1 + wb, q.b[r], rb));
    const __m512i v = kHalfDown ? Blend24Half(h0, h1) : Blend24Uniform(h0, h1, my);
    if (kTail) {
      _mm512_mask_storeu_epi8(dst + 64 * r, FirstBytes(writable), v);
    } else {
      Store64(dst + 64 * r, v);
    }
  }
}

// bytes is 3 * count; the last pixels (fewer than 64) by a block that reads
// and writes only theirs. (Stores around the caches, as the four-byte rows
// make for a large frame, measured slower here: the row is left to the
// caches.)
template <bool kHalfDown>
void Pairs24Row(const DownRow& row) {
  const uint8_t* row0 = row.row0;
  const uint8_t* row1 = row.row1;
  const uint8_t* ahead0 = row.ahead0;
  const uint8_t* ahead1 = row.ahead1;
  uint8_t* dst = row.dst;
  const int32_t count = row.bytes / 3;
  const __m512i my = _mm512_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(row.weight)));
  int32_t j = 0;
  for (; j + 64 <= count; j += 64) {
    const ptrdiff_t k = 6 * static_cast<ptrdiff_t>(j);
    Pair24Block<kHalfDown, false>(row0 + k, row1 + k, dst + 3 * static_cast<ptrdiff_t>(j), my, 64,
                                  ahead0 + k, ahead1 + k);
  }
  if (j < count) {
    const ptrdiff_t k = 6 * static_cast<ptrdiff_t>(j);
    Pair24Block<kHalfDown, true>(row0 + k, row1 + k, dst + 3 * static_cast<ptrdiff_t>(j), my,
                                 count - j, ahead0 + k, ahead1 + k);
  }
}

// An exact 2:1 stretch gives every row the half weight too.
void Bilinear24Pairs_AVX512(const DownRow& row) {
  if (row.weight == kHalfWeight) {
    Pairs24Row<true>(row);
  } else {
    Pairs24Row<false>(row);
  }
}

constexpr LevelKernels BuildKernelsAVX512() {
  LevelKernels k;
  k.wideWindow24 = &ScaleNearestWideWindow24Row_AVX512;
  k.evenPixels24 = &ScaleNearestEven24Row_AVX512;
  k.pairs24 = &Bilinear24Pairs_AVX512;
  k.down24 = &Bilinear24Down_AVX512;
  k.across24 = &Bilinear24Across_AVX512;
  k.acrossWide = true;
  return k;
}

constexpr LevelKernels kKernelsAVX512 = BuildKernelsAVX512();

}  // namespace

const LevelKernels* KernelsAVX512() { return &kKernelsAVX512; }

}  // namespace corvantis

#else

namespace corvantis {
const LevelKernels* KernelsAVX512() { return nullptr; }
}  // namespace corvantis

#endif  // CORVANTIS_SIMD_AVX512_HERE
