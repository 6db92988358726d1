// The tests' SSE2 copy of the four-byte bilinear row: the reference
// arithmetic two destination pixels per register (eight 16-bit lanes), the
// column geometry two pixels per packed double operation.
#include "bilinear32_row_sse2.h"

#if CORVANTIS_TEST_BILINEAR_SSE2

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

namespace corvantis::testing {
namespace {

inline __m128i LoadPixel(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return _mm_cvtsi32_si128(v);
}

// Columns first and second of one source row in 8 bytes. They are adjacent
// in memory except where the row wraps.
inline __m128i LoadPair(const uint8_t* row, int32_t first, int32_t second) {
  const uint8_t* p = row + 4 * static_cast<ptrdiff_t>(first);
  if (second == first + 1) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm_unpacklo_epi32(LoadPixel(p), LoadPixel(row + 4 * static_cast<ptrdiff_t>(second)));
}

// Two adjacent destination columns: their neighbours and their weights, by
// the same double operations as TapAt and Weight255.
struct ColumnPair {
  int32_t first[2];
  int32_t second[2];
  __m128i weights;  // wx of the first column in lanes 0..3, of the second in 4..7
};

class ColumnStepper {
 public:
  explicit ColumnStepper(const BilinearColumns& c)
      : step_(_mm_set1_pd(c.step)),
        origin_(_mm_set1_pd(c.origin)),
        index_(_mm_set_pd(1.0, 0.0)),
        width_(c.inWidth) {}

  // Columns j and j + 1, then moves on by two.
  ColumnPair Next() {
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d position = _mm_add_pd(_mm_mul_pd(index_, step_), origin_);
    const __m128i r = _mm_cvttpd_epi32(_mm_add_pd(position, half));
    const __m128i before = _mm_sub_epi32(r, _mm_set1_epi32(1));
    const __m128d fraction =
        _mm_sub_pd(position, _mm_add_pd(_mm_cvtepi32_pd(before), half));
    const __m128i w = _mm_cvttpd_epi32(_mm_mul_pd(fraction, _mm_set1_pd(255.0)));
    __m128i w16 = _mm_packs_epi32(w, w);   // w0 w1 w0 w1 ...
    w16 = _mm_unpacklo_epi16(w16, w16);    // w0 w0 w1 w1 ...
    ColumnPair p;
    p.weights = _mm_unpacklo_epi32(w16, w16);  // w0 x4, w1 x4
    Neighbours(_mm_cvtsi128_si32(before), p.first[0], p.second[0]);
    Neighbours(_mm_cvtsi128_si32(_mm_srli_si128(before, 4)), p.first[1], p.second[1]);
    index_ = _mm_add_pd(index_, _mm_set1_pd(2.0));
    return p;
  }

 private:
  void Neighbours(int32_t before, int32_t& first, int32_t& second) const {
    if (static_cast<uint32_t>(before) < static_cast<uint32_t>(width_ - 1)) {
      first = before;
      second = before + 1;
    } else {
      first = WrapIndex(before, width_);
      second = WrapIndex(int64_t{before} + 1, width_);
    }
  }

  __m128d step_, origin_, index_;
  int32_t width_;
};

// Two destination pixels in 16-bit lanes (first in 0..3, second in 4..7),
// already reduced to 8 bits.
inline __m128i BlendPair(const Bilinear32Row& row, const ColumnPair& c, __m128i wy) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low8 = _mm_set1_epi16(0xFF);
  // 32-bit elements: P00 of both columns, then P01 of both.
  const __m128i top = _mm_unpacklo_epi32(LoadPair(row.row0, c.first[0], c.second[0]),
                                         LoadPair(row.row0, c.first[1], c.second[1]));
  const __m128i bottom = _mm_unpacklo_epi32(LoadPair(row.row1, c.first[0], c.second[0]),
                                            LoadPair(row.row1, c.first[1], c.second[1]));
  // Across: the byte difference sign-extended, times wx, arithmetic shift
  // (floor), added and reduced to the low byte.
  const __m128i a0 = _mm_unpacklo_epi8(top, zero), b0 = _mm_unpackhi_epi8(top, zero);
  const __m128i a1 = _mm_unpacklo_epi8(bottom, zero), b1 = _mm_unpackhi_epi8(bottom, zero);
  const __m128i d0 = _mm_srai_epi16(_mm_slli_epi16(_mm_sub_epi16(b0, a0), 8), 8);
  const __m128i d1 = _mm_srai_epi16(_mm_slli_epi16(_mm_sub_epi16(b1, a1), 8), 8);
  const __m128i h0 =
      _mm_and_si128(_mm_add_epi16(a0, _mm_srai_epi16(_mm_mullo_epi16(d0, c.weights), 8)), low8);
  const __m128i h1 =
      _mm_and_si128(_mm_add_epi16(a1, _mm_srai_epi16(_mm_mullo_epi16(d1, c.weights), 8)), low8);
  // Down: the true difference; the low 16 bits of its product with wy,
  // shifted, carry the low byte of the floored quotient.
  const __m128i down = _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(h1, h0), wy), 8);
  return _mm_and_si128(_mm_add_epi16(h0, down), low8);
}

}  // namespace

void ScaleBilinear32Row_SSE2(const Bilinear32Row& row, const BilinearColumns& columns) {
  const __m128i wy = _mm_set1_epi16(static_cast<int16_t>(row.wy));
  ColumnStepper stepper(columns);
  int32_t j = 0;
  for (; j + 4 <= columns.count; j += 4) {
    const __m128i left = BlendPair(row, stepper.Next(), wy);
    const __m128i right = BlendPair(row, stepper.Next(), wy);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row.dst + 4 * static_cast<ptrdiff_t>(j)),
                     _mm_packus_epi16(left, right));
  }
  // Tail: the last pixels of the row, never a byte past it.
  ScaleBilinear32Pixels_C(row, columns, j, columns.count);
}

}  // namespace corvantis::testing

#endif  // CORVANTIS_TEST_BILINEAR_SSE2

namespace corvantis::testing {

Bilinear32RowFunction Bilinear32RowFor(BilinearSimd simd) {
  switch (simd) {
    case BilinearSimd::kC:
      return &ScaleBilinear32Row_C;
    case BilinearSimd::kSSE2:
#if CORVANTIS_TEST_BILINEAR_SSE2
      return &ScaleBilinear32Row_SSE2;
#else
      return nullptr;
#endif
  }
  return nullptr;
}

void ScaleBilinear32With(BilinearSimd simd, const uint8_t* in, uint8_t* out,
                         const ResizePlan& plan, bool flip) {
  const Bilinear32RowFunction row = Bilinear32RowFor(simd);
  if (row) ScaleBilinear32Rows(row, in, out, plan, flip);
}

}  // namespace corvantis::testing
