// Reference rows of the resampling filters: the arithmetic of
// resample_filter.h, one byte at a time.
#include <cstddef>

#include "core/fast/resample_rows.h"
#include "core/resample_filter.h"

namespace corvantis {
namespace {

int16_t SaturateInt16(int32_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

uint8_t ClampByte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Arithmetic shift of a signed sum, written so that it floors on every
// compiler (a negative value's >> is implementation-defined before C++20).
int32_t FloorShift(int32_t v, int32_t bits) {
  // Negating, rounding up and negating back gives the floor: v = -5, bits = 1 gives -((5 + 1) >>
  // 1) = -3, where truncation would give -2.
  return v >= 0 ? v >> bits : -((-v + (1 << bits) - 1) >> bits);
}

void ResampleDown_C(const DownPass& pass) { ResampleDownColumns_C(pass, 0); }

void ResampleAcross24_C(const int16_t* mid, uint8_t* dst, const AcrossPass& t) {
  ResampleAcrossPixels_C(mid, dst, t, 3, 0);
}

void ResampleAcross32_C(const int16_t* mid, uint8_t* dst, const AcrossPass& t) {
  ResampleAcrossPixels_C(mid, dst, t, 4, 0);
}

// downNarrow and the box rows stay null here, so a pick that finds them at no higher level comes
// back null and the caller uses the general rows.
constexpr ResampleKernels BuildResampleKernelsC() {
  ResampleKernels k;
  k.down = &ResampleDown_C;
  k.across24 = &ResampleAcross24_C;
  k.across32 = &ResampleAcross32_C;
  return k;
}

constexpr ResampleKernels kKernelsC = BuildResampleKernelsC();

}  // namespace

bool NarrowDownRow(const int16_t* weights, int32_t taps) {
  constexpr int32_t unit = 1 << kNarrowWeightShift;
  int32_t sum = 0;
  for (int32_t k = 0; k < taps; ++k) {
    const int32_t q = weights[k];
    // A lone weight of 16384 fails here: 16384 / 128 = 128 does not fit a signed byte.
    if (q % unit != 0 || q / unit < -128 || q / unit > 127) return false;
    sum += (q < 0 ? -q : q) / unit;
    // The absolute weights may total 128 at most (128 * 255 = 32640); 129 would give 32895.
    // Summing magnitudes bounds the partial sums in whatever order the taps are added.
    if (sum * 255 > kNarrowSumBound) return false;
  }
  return true;
}

// Starting at firstByte lets a faster row hand over its remaining bytes; mid below firstByte is
// left untouched.
void ResampleDownColumns_C(const DownPass& pass, int32_t firstByte) {
  constexpr int32_t half = 1 << (kResampleMidShift - 1);
  for (int32_t b = firstByte; b < pass.bytes; ++b) {
    int32_t t = 0;
    for (int32_t k = 0; k < pass.taps; ++k) t += pass.weights[k] * pass.rows[k][b];
    pass.mid[b] = SaturateInt16(FloorShift(t + half, kResampleMidShift));
  }
}

void ResampleAcrossPixels_C(const int16_t* mid, uint8_t* dst, const AcrossPass& t,
                            int32_t bytesPerPixel, int32_t firstPixel) {
  constexpr int32_t half = 1 << (kResampleOutShift - 1);
  for (int32_t j = firstPixel; j < t.count; ++j) {
    const int16_t* w = t.weights + static_cast<ptrdiff_t>(j) * t.stride;
    // Channels are interleaved, so taps step by whole pixels: with 3 bytes per pixel and first[j]
    // = 5, tap 2 of channel 1 reads mid[15 + 6 + 1] = mid[22].
    const int16_t* m = mid + static_cast<ptrdiff_t>(t.first[j]) * bytesPerPixel;
    for (int32_t c = 0; c < bytesPerPixel; ++c) {
      int32_t a = 0;
      for (int32_t k = 0; k < t.stride; ++k) a += w[k] * m[k * bytesPerPixel + c];
      // Weights are signed, so the rounded sum can fall outside 0 to 255 and is clamped instead of
      // wrapping.
      dst[static_cast<ptrdiff_t>(j) * bytesPerPixel + c] =
          ClampByte(FloorShift(a + half, kResampleOutShift));
    }
  }
}

const ResampleKernels* ResampleKernelsC() { return &kKernelsC; }

}  // namespace corvantis
