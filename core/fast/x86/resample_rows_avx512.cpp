// AVX-512 rows of the resampling filters (F, BW, VL, VBMI and VNNI): the
// bytes of resample_rows_c.cpp. vpdpwssd adds each pair of tap products
// into its int32 sum in one instruction; vpermt2b, vpermw and vpermb put
// bytes and values where the multiply-adds want them across the whole
// register. Integer sums are exact, so the order of the products does not
// change a byte. The vertical row ends with masked loads and stores, the
// horizontal ones with a step that ends at the row's last pixel: neither
// touches a byte past the row.
#include "core/fast/resample_rows.h"
#include "core/fast/simd_build.h"

#if CORVANTIS_SIMD_AVX512_HERE
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "core/resample_filter.h"

// GCC 12's AVX-512 headers start some intrinsics from a self-initialised
// register and then warn that it is used uninitialised (GCC 13 does not).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif

namespace corvantis {

#if CORVANTIS_SIMD_AVX512_HERE
namespace {

// The pieces of a row are inlined into it whatever the compiler's size
// estimate: a call between them passes and spills whole registers, and
// the compiler's choice changed with unrelated edits.
#if defined(_MSC_VER)
#define CORVANTIS_ROW_PIECE __forceinline
#else
#define CORVANTIS_ROW_PIECE inline __attribute__((always_inline))
#endif

__m512i Load64(const void* p) { return _mm512_loadu_si512(p); }

// The low `n` bits set, n from 0 (to 64, to 32 and more).
__mmask64 LowBits64(int32_t n) { return n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1; }
__mmask32 LowBits32(int32_t n) {
  return static_cast<__mmask32>((uint64_t{1} << (n < 32 ? n : 32)) - 1);
}

// ---- The vertical pass --------------------------------------------------

// vpermt2b orders of the down row: register q of a 64-byte block holds,
// in each int32, byte s of the first row and byte s of the second as two
// int16 (the odd bytes are zeroed by the mask), where int32 4L + i takes
// s = 32 (q / 2) + 8L + 4 (q % 2) + i: then packing the sums of registers
// 0, 1 and of 2, 3 gives bytes 0-31 and 32-63 in order.
struct DownOrders {
  uint8_t wide[4][64];
};

constexpr DownOrders BuildDownOrders() {
  DownOrders o{};
  for (int q = 0; q < 4; ++q) {
    for (int d = 0; d < 16; ++d) {
      const int s = 32 * (q / 2) + 8 * (d / 4) + 4 * (q % 2) + d % 4;
      o.wide[q][4 * d] = static_cast<uint8_t>(s);
      o.wide[q][4 * d + 2] = static_cast<uint8_t>(64 + s);
    }
  }
  return o;
}

alignas(64) constexpr DownOrders kDownOrders = BuildDownOrders();

// The taps of one row as pairs, each weight pair as one int32 (the int16
// pair vpdpwssd takes). An odd last tap pairs its row with itself under a
// zero weight.
constexpr int32_t kHeldPairs = 16;

struct HeldPairs {
  int32_t count;
  const uint8_t* row0[kHeldPairs];
  const uint8_t* row1[kHeldPairs];
  int32_t weights[kHeldPairs];
};

int32_t WeightPair(int32_t w0, int32_t w1) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(w0)) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(w1)) << 16));
}

// False when the row has more taps than are held.
bool HoldPairs(const DownPass& p, HeldPairs& held) {
  if (p.taps > 2 * kHeldPairs) return false;
  held.count = (p.taps + 1) / 2;
  for (int32_t i = 0; i < held.count; ++i) {
    const int32_t k = 2 * i;
    const bool single = k + 1 == p.taps;
    held.row0[i] = p.rows[k];
    held.row1[i] = p.rows[single ? k : k + 1];
    held.weights[i] = WeightPair(p.weights[k], single ? 0 : p.weights[k + 1]);
  }
  return true;
}

// 64 values of the intermediate from the sums of DownOrders::wide (the
// rounding already in them); `values` of them stored.
void StoreMid(int16_t* mid, __m512i a0, __m512i a1, __m512i a2, __m512i a3, int32_t values) {
  const __m512i lo = _mm512_packs_epi32(_mm512_srai_epi32(a0, kResampleMidShift),
                                        _mm512_srai_epi32(a1, kResampleMidShift));
  const __m512i hi = _mm512_packs_epi32(_mm512_srai_epi32(a2, kResampleMidShift),
                                        _mm512_srai_epi32(a3, kResampleMidShift));
  if (values >= 64) {
    _mm512_storeu_si512(mid, lo);
    _mm512_storeu_si512(mid + 32, hi);
  } else {
    _mm512_mask_storeu_epi16(mid, LowBits32(values), lo);
    _mm512_mask_storeu_epi16(mid + 32, LowBits32(values - 32 > 0 ? values - 32 : 0), hi);
  }
}

// One block of 64 bytes (or the `bytes` < 64 left of the row) of tap pairs
// [0, count): the row pointers and weights read through `row0`, `row1`
// and `weight`.
template <typename Rows>
void DownBlock(const Rows& rows, int32_t count, int16_t* mid, int32_t b, int32_t bytes) {
  const __mmask64 odd = 0x5555555555555555ull;
  const __mmask64 load = LowBits64(bytes);
  const __m512i o0 = Load64(kDownOrders.wide[0]), o1 = Load64(kDownOrders.wide[1]);
  const __m512i o2 = Load64(kDownOrders.wide[2]), o3 = Load64(kDownOrders.wide[3]);
  const __m512i half = _mm512_set1_epi32(1 << (kResampleMidShift - 1));
  __m512i a0 = half, a1 = half, a2 = half, a3 = half;
  for (int32_t i = 0; i < count; ++i) {
    const __m512i r0 =
        bytes >= 64 ? Load64(rows.row0(i) + b) : _mm512_maskz_loadu_epi8(load, rows.row0(i) + b);
    const __m512i r1 =
        bytes >= 64 ? Load64(rows.row1(i) + b) : _mm512_maskz_loadu_epi8(load, rows.row1(i) + b);
    const __m512i w = _mm512_set1_epi32(rows.weight(i));
    a0 = _mm512_dpwssd_epi32(a0, _mm512_maskz_permutex2var_epi8(odd, r0, o0, r1), w);
    a1 = _mm512_dpwssd_epi32(a1, _mm512_maskz_permutex2var_epi8(odd, r0, o1, r1), w);
    a2 = _mm512_dpwssd_epi32(a2, _mm512_maskz_permutex2var_epi8(odd, r0, o2, r1), w);
    a3 = _mm512_dpwssd_epi32(a3, _mm512_maskz_permutex2var_epi8(odd, r0, o3, r1), w);
  }
  StoreMid(mid + b, a0, a1, a2, a3, bytes);
}

struct Held {
  const HeldPairs& h;
  const uint8_t* row0(int32_t i) const { return h.row0[i]; }
  const uint8_t* row1(int32_t i) const { return h.row1[i]; }
  int32_t weight(int32_t i) const { return h.weights[i]; }
};

// Rows of more taps than are held: the pairs read from the pass per block.
struct Many {
  const DownPass& p;
  const uint8_t* row0(int32_t i) const { return p.rows[2 * i]; }
  const uint8_t* row1(int32_t i) const { return p.rows[2 * i + 1 < p.taps ? 2 * i + 1 : 2 * i]; }
  int32_t weight(int32_t i) const {
    return WeightPair(p.weights[2 * i], 2 * i + 1 < p.taps ? p.weights[2 * i + 1] : 0);
  }
};

template <int kPairs, typename Rows>
void DownRows(const DownPass& pass, const Rows& rows, int32_t count) {
  const DownPass p = pass;  // a copy the vector stores cannot alias
  const int32_t n = kPairs ? kPairs : count;
  int32_t b = 0;
  for (; b + 64 <= p.bytes; b += 64) DownBlock(rows, n, p.mid, b, 64);
  if (b < p.bytes) DownBlock(rows, n, p.mid, b, p.bytes - b);
}

void ResampleDown_AVX512(const DownPass& p) {
  HeldPairs held;
  if (!HoldPairs(p, held)) return DownRows<0>(p, Many{p}, (p.taps + 1) / 2);
  const Held rows{held};
  switch (held.count) {
    case 1: return DownRows<1>(p, rows, 1);
    case 2: return DownRows<2>(p, rows, 2);
    case 3: return DownRows<3>(p, rows, 3);
    case 4: return DownRows<4>(p, rows, 4);
    case 5: return DownRows<5>(p, rows, 5);
    case 6: return DownRows<6>(p, rows, 6);
    case 7: return DownRows<7>(p, rows, 7);
    default: return DownRows<0>(p, rows, held.count);
  }
}

// ---- The horizontal pass ------------------------------------------------

// One destination pixel is one register per window of 8 taps: vpermw puts
// channel c in 128-bit lane c, its four int32 the tap pairs of the window
// (values of taps 2i and 2i + 1 side by side), so that the pixel's eight
// weights, the same in every lane, multiply them. Four such sums of four
// pixels then fold to one register (lane c: channel c of the four), and
// four of those pack to 16 pixels' bytes, one vpermb from their order.
struct AcrossOrders {
  uint16_t taps[32];   // window values to lanes
  uint16_t split[32];  // the same from values 0-15 of one register and 16-23 of another
  uint8_t pixels[64];  // the packed bytes (16c + p) to pixel order
};

constexpr AcrossOrders BuildAcrossOrders(int bytesPerPixel) {
  AcrossOrders o{};
  for (int c = 0; c < 4; ++c) {
    for (int v = 0; v < 8; ++v) {
      o.taps[8 * c + v] = static_cast<uint16_t>(c < bytesPerPixel ? bytesPerPixel * v + c : 0);
      o.split[8 * c + v] = static_cast<uint16_t>(o.taps[8 * c + v] < 16 ? o.taps[8 * c + v]
                                                                        : o.taps[8 * c + v] + 16);
    }
  }
  for (int p = 0; p < 16; ++p) {
    for (int c = 0; c < bytesPerPixel; ++c) {
      o.pixels[bytesPerPixel * p + c] = static_cast<uint8_t>(16 * c + p);
    }
  }
  return o;
}

alignas(64) constexpr AcrossOrders kAcross24 = BuildAcrossOrders(3);
alignas(64) constexpr AcrossOrders kAcross32 = BuildAcrossOrders(4);

// The values of a pixel's last window of `taps` taps from m, and what
// follows them up to the 8 values the row may be read past them: plain
// loads (masked loads that cross a cache line cost more), 32 values where
// the row allows it, else as many as it does. Three-byte pixels of 6 taps
// take 16 values in `lo` and 8 more in `hi` (a two-register vpermt2w).
template <int kBytes>
CORVANTIS_ROW_PIECE __m512i LastWindow(const int16_t* m, int32_t taps, __m512i& hi) {
  const int32_t values = kBytes * taps;
  hi = _mm512_setzero_si512();
  if (values + 8 >= 32) return _mm512_loadu_si512(m);
  if (values > 16)
    hi = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + 16)));
  if (values + 8 >= 16)
    return _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(m)));
  return _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m)));
}

// The sums of pixel x, lane c holding channel c's four partial sums (the
// rounding in them). Each window of 8 taps but the last reads its 32
// values (for three-byte pixels past its 24: taps that follow); vpermw
// zeroes the values past the pixel's taps in the last. `edge`: the pixel
// is the row's last, so its last weights are read only as far as its taps
// (the table ends there).
template <int kBytes, int kStride>
CORVANTIS_ROW_PIECE __m512i PixelSums(const int16_t* mid, const AcrossPass& t, int32_t x,
                                      __m512i order, __m512i split, bool edge) {
  const int32_t stride = kStride ? kStride : t.stride;
  const int32_t windows = (stride + 7) / 8;
  const int32_t lastTaps = stride - 8 * (windows - 1);
  const int16_t* m = mid + static_cast<ptrdiff_t>(t.first[x]) * kBytes;
  const int16_t* w = t.weights + static_cast<ptrdiff_t>(x) * stride;
  const __mmask32 lanes = kBytes == 4 ? ~__mmask32{0} : 0x00FFFFFFu;
  const int32_t half = 1 << (kResampleOutShift - 1);
  __m512i acc = _mm512_setr_epi32(half, 0, 0, 0, half, 0, 0, 0, half, 0, 0, 0, half, 0, 0, 0);
  for (int32_t v = 0; v + 1 < windows; ++v) {
    const __m512i x8 =
        _mm512_maskz_permutexvar_epi16(lanes, order, _mm512_loadu_si512(m + 8 * kBytes * v));
    const __m128i w8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8 * v));
    acc = _mm512_dpwssd_epi32(acc, x8, _mm512_broadcast_i32x4(w8));
  }
  const int16_t* mv = m + 8 * kBytes * (windows - 1);
  const int16_t* wv = w + 8 * (windows - 1);
  const uint32_t tapBits = (1u << lastTaps) - 1;  // of the 8 values of each lane
  const __mmask32 used = lanes & (tapBits * 0x01010101u);
  const __m128i w8 = edge ? _mm_maskz_loadu_epi16(static_cast<__mmask8>(tapBits), wv)
                          : _mm_loadu_si128(reinterpret_cast<const __m128i*>(wv));
  __m512i hi;
  const __m512i lo = LastWindow<kBytes>(mv, lastTaps, hi);
  const __m512i x8 = kBytes * lastTaps > 16 && kBytes * lastTaps + 8 < 32
                         ? _mm512_maskz_permutex2var_epi16(used, lo, split, hi)
                         : _mm512_maskz_permutexvar_epi16(used, order, lo);
  return _mm512_dpwssd_epi32(acc, x8, _mm512_broadcast_i32x4(w8));
}

// Four pixels' sums to one register: lane c, int32 p = channel c of pixel
// x + p, shifted to its byte (not yet clamped).
// Packs the int32 sums of 16 pixels (four registers of four) to bytes,
// puts them in pixel order by `pixels` and stores pixels j .. j + 15.
template <int kBytes>
CORVANTIS_ROW_PIECE void Store16(uint8_t* dst, int32_t j, __m512i q0, __m512i q1, __m512i q2,
                                 __m512i q3, const uint8_t* pixels) {
  const __m512i bytes = _mm512_packus_epi16(_mm512_packs_epi32(q0, q1), _mm512_packs_epi32(q2, q3));
  const __m512i v = _mm512_permutexvar_epi8(_mm512_loadu_si512(pixels), bytes);
  uint8_t* d = dst + static_cast<ptrdiff_t>(j) * kBytes;
  if (kBytes == 4) {
    _mm512_storeu_si512(d, v);
  } else {
    _mm512_mask_storeu_epi8(d, LowBits64(48), v);
  }
}

template <int kBytes, int kStride>
CORVANTIS_ROW_PIECE __m512i Quad(const int16_t* mid, const AcrossPass& t, int32_t x, __m512i order,
                                 __m512i split, bool edge) {
  const __m512i a = PixelSums<kBytes, kStride>(mid, t, x, order, split, false);
  const __m512i b = PixelSums<kBytes, kStride>(mid, t, x + 1, order, split, false);
  const __m512i c = PixelSums<kBytes, kStride>(mid, t, x + 2, order, split, false);
  const __m512i d = PixelSums<kBytes, kStride>(mid, t, x + 3, order, split, edge);
  const __m512i ab = _mm512_add_epi32(_mm512_unpacklo_epi32(a, b), _mm512_unpackhi_epi32(a, b));
  const __m512i cd = _mm512_add_epi32(_mm512_unpacklo_epi32(c, d), _mm512_unpackhi_epi32(c, d));
  return _mm512_srai_epi32(
      _mm512_add_epi32(_mm512_unpacklo_epi64(ab, cd), _mm512_unpackhi_epi64(ab, cd)),
      kResampleOutShift);
}

// Destination pixels j .. j + 15. kEdge: pixel j + 15 is the row's last.
template <int kBytes, int kStride, bool kEdge>
CORVANTIS_ROW_PIECE void Across16(const int16_t* mid, uint8_t* dst, const AcrossPass& t, int32_t j,
                                  const AcrossOrders& orders) {
  const __m512i order = _mm512_loadu_si512(orders.taps);
  const __m512i split = _mm512_loadu_si512(orders.split);
  const __m512i q0 = Quad<kBytes, kStride>(mid, t, j, order, split, false);
  const __m512i q1 = Quad<kBytes, kStride>(mid, t, j + 4, order, split, false);
  const __m512i q2 = Quad<kBytes, kStride>(mid, t, j + 8, order, split, false);
  const __m512i q3 = Quad<kBytes, kStride>(mid, t, j + 12, order, split, kEdge);
  Store16<kBytes>(dst, j, q0, q1, q2, q3, orders.pixels);
}

// Sixteen pixels a step; the last step ends at the row's last pixel (and
// writes again the bytes of up to 15 before it); a row of fewer than 16 is
// the reference's.
template <int kBytes, int kStride>
void Across(const int16_t* mid, uint8_t* dst, const AcrossPass& pass) {
  const AcrossPass t = pass;  // a copy the vector stores cannot alias
  const AcrossOrders& orders = kBytes == 4 ? kAcross32 : kAcross24;
  if (t.count < 16) return ResampleAcrossPixels_C(mid, dst, t, kBytes, 0);
  int32_t j = 0;
  for (; j + 16 < t.count; j += 16) Across16<kBytes, kStride, false>(mid, dst, t, j, orders);
  Across16<kBytes, kStride, true>(mid, dst, t, t.count - 16, orders);
}

// Stride 2 (enlarging by the triangle and the box, shrinking by the box up
// to 2:1): pixel x + k in 128-bit lane k, its two taps' values read from
// one 16-byte load and put side by side channel by channel (vpshufb), its
// weight pair over the lane (vpermd), so that vpdpwssd leaves channel c of
// the pixel in int32 c. Sixteen pixels a step as in Across.
struct PairOrders {
  uint8_t taps[64];     // per lane: channel c of tap 0 beside channel c of tap 1
  uint32_t spread[16];  // weight pair k over lane k
  uint8_t pixels[64];   // int32 j of lane k is pixel 4j + k: to pixel order
};

constexpr PairOrders BuildPairOrders(int bytesPerPixel) {
  PairOrders o{};
  for (int l = 0; l < 4; ++l) {
    for (int c = 0; c < 4; ++c) {
      for (int e = 0; e < 2; ++e) {
        const int v = e * bytesPerPixel + c;  // the value of tap e, channel c
        const bool used = c < bytesPerPixel;
        o.taps[16 * l + 4 * c + 2 * e] = static_cast<uint8_t>(used ? 2 * v : 0x80);
        o.taps[16 * l + 4 * c + 2 * e + 1] = static_cast<uint8_t>(used ? 2 * v + 1 : 0x80);
      }
    }
    for (int i = 0; i < 4; ++i) o.spread[4 * l + i] = static_cast<uint32_t>(l);
  }
  for (int p = 0; p < 16; ++p) {
    for (int c = 0; c < bytesPerPixel; ++c) {
      o.pixels[bytesPerPixel * p + c] = static_cast<uint8_t>(4 * (4 * (p % 4) + p / 4) + c);
    }
  }
  return o;
}

alignas(64) constexpr PairOrders kPairs24 = BuildPairOrders(3);
alignas(64) constexpr PairOrders kPairs32 = BuildPairOrders(4);

template <int kBytes>
CORVANTIS_ROW_PIECE __m512i PairQuad(const int16_t* mid, const AcrossPass& t, int32_t x,
                                     __m512i taps, __m512i spread) {
  const int16_t* m0 = mid + static_cast<ptrdiff_t>(t.first[x]) * kBytes;
  const int16_t* m1 = mid + static_cast<ptrdiff_t>(t.first[x + 1]) * kBytes;
  const int16_t* m2 = mid + static_cast<ptrdiff_t>(t.first[x + 2]) * kBytes;
  const int16_t* m3 = mid + static_cast<ptrdiff_t>(t.first[x + 3]) * kBytes;
  __m512i v = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m0)));
  v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(m1)), 1);
  v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(m2)), 2);
  v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(m3)), 3);
  const __m512i weights = _mm512_permutexvar_epi32(
      spread, _mm512_castsi128_si512(_mm_loadu_si128(
                  reinterpret_cast<const __m128i*>(t.weights + 2 * static_cast<ptrdiff_t>(x)))));
  const __m512i sums = _mm512_dpwssd_epi32(_mm512_set1_epi32(1 << (kResampleOutShift - 1)),
                                           _mm512_shuffle_epi8(v, taps), weights);
  return _mm512_srai_epi32(sums, kResampleOutShift);
}

template <int kBytes>
CORVANTIS_ROW_PIECE void Pairs16(const int16_t* mid, uint8_t* dst, const AcrossPass& t, int32_t j,
                                 const PairOrders& orders) {
  const __m512i taps = _mm512_loadu_si512(orders.taps);
  const __m512i spread = _mm512_loadu_si512(orders.spread);
  const __m512i q0 = PairQuad<kBytes>(mid, t, j, taps, spread);
  const __m512i q1 = PairQuad<kBytes>(mid, t, j + 4, taps, spread);
  const __m512i q2 = PairQuad<kBytes>(mid, t, j + 8, taps, spread);
  const __m512i q3 = PairQuad<kBytes>(mid, t, j + 12, taps, spread);
  Store16<kBytes>(dst, j, q0, q1, q2, q3, orders.pixels);
}

template <int kBytes>
void AcrossPairs(const int16_t* mid, uint8_t* dst, const AcrossPass& pass) {
  const AcrossPass t = pass;  // a copy the vector stores cannot alias
  const PairOrders& orders = kBytes == 4 ? kPairs32 : kPairs24;
  if (t.count < 16) return ResampleAcrossPixels_C(mid, dst, t, kBytes, 0);
  int32_t j = 0;
  for (; j + 16 < t.count; j += 16) Pairs16<kBytes>(mid, dst, t, j, orders);
  Pairs16<kBytes>(mid, dst, t, t.count - 16, orders);
}

// Every stride: 2 by pixel pairs, the common ones unrolled, any other read
// from the tables.
template <int kBytes>
void AcrossAny(const int16_t* mid, uint8_t* dst, const AcrossPass& t) {
  switch (t.stride) {
    case 2: return AcrossPairs<kBytes>(mid, dst, t);
    case 4: return Across<kBytes, 4>(mid, dst, t);
    case 6: return Across<kBytes, 6>(mid, dst, t);
    case 8: return Across<kBytes, 8>(mid, dst, t);
    case 10: return Across<kBytes, 10>(mid, dst, t);
    case 12: return Across<kBytes, 12>(mid, dst, t);
    case 14: return Across<kBytes, 14>(mid, dst, t);
    case 16: return Across<kBytes, 16>(mid, dst, t);
    default: return Across<kBytes, 0>(mid, dst, t);
  }
}

void ResampleAcross24_AVX512(const int16_t* mid, uint8_t* dst, const AcrossPass& t) {
  AcrossAny<3>(mid, dst, t);
}

void ResampleAcross32_AVX512(const int16_t* mid, uint8_t* dst, const AcrossPass& t) {
  AcrossAny<4>(mid, dst, t);
}

constexpr ResampleKernels BuildResampleKernelsAVX512() {
  ResampleKernels k;
  k.down = &ResampleDown_AVX512;
  k.across24 = &ResampleAcross24_AVX512;
  k.across32 = &ResampleAcross32_AVX512;
  return k;
}

constexpr ResampleKernels kKernelsAVX512 = BuildResampleKernelsAVX512();

}  // namespace

const ResampleKernels* ResampleKernelsAVX512() { return &kKernelsAVX512; }
#else
const ResampleKernels* ResampleKernelsAVX512() { return nullptr; }
#endif

}  // namespace corvantis
