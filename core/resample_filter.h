// The resampling filters of methods 12 to 14 (triangle, box/area, Lanczos 3)
// and the one statement of their arithmetic, which every row obeys.
//
// Geometry. The filters resample the plan's source rectangle into its
// destination rectangle. On each axis, with s = srcW / dstW, destination
// column j covers the source interval [srcX + j*s, srcX + (j+1)*s) and its
// centre c = srcX + (j + 0.5)*s is the sample position; source pixel x sits
// at x + 0.5. Rows work the same way with srcY, srcH, dstH. A source extent
// of 0 (a fill that cuts to less than one column) gives s = 0: every centre
// sits at srcX.
//
// Weights (double precision, once per preparation). With f = max(s, 1):
//   linear   w(x) = tri((x + 0.5 - c) / f), tri(t) = max(0, 1 - |t|)
//   lanczos  w(x) = L((x + 0.5 - c) / f),   L(t) = sinc(t) sinc(t/3), |t| < 3
//   area     shrinking (s > 1): w(x) = the length of [x, x+1) inside the
//            covered interval; otherwise the box of radius 1/2:
//            w(x) = 1 for -1/2 < x + 0.5 - c <= 1/2, else 0.
// The taps are x in [floor(c - R*f + 0.5), floor(c + R*f + 0.5)) with R = 1,
// 3 and 1/2, and for area when shrinking every pixel the covered interval
// touches. Taps that fall outside the input frame are dropped and the
// weights renormalised to sum 1; taps outside the source rectangle but inside
// the frame take part. Zero taps at either end are dropped.
//
// Quantisation. Each weight becomes q = round-half-away(w * 2^14); the
// difference between 2^14 and the sum of the q goes to the largest weight
// (the first of equals), so the taps of every destination pixel sum to
// exactly 2^14. Every q fits int16.
//
// Passes, per destination row, per byte (every byte of a pixel is a
// channel, the fourth of RGB32 included):
//   1. vertical, over the source columns the row's taps reach:
//        t = sum_k qy[k] * src[row k][byte]                      (int32)
//        m = (t + 2^7) >> 8, saturated to int16       (6 fractional bits)
//   2. horizontal, per destination pixel and channel:
//        a = sum_k qx[k] * m[tap k][channel]                     (int32)
//        out = clamp((a + 2^19) >> 20, 0, 255)
// ">>" is the arithmetic (flooring) shift. The saturation of m is never
// reached by these filters (|m| <= 255 * 64 * sum |q| / 2^14, and sum |q|
// stays below 2 * 2^14 for every plan), nor does a overflow; the saturation
// is stated so that every row has one answer for every input.
#pragma once

#include <cstdint>

#include "core/scale_method.h"

namespace corvantis {

enum class ResampleKernel { kLinear, kArea, kLanczos3 };

constexpr int32_t kResampleWeightBits = 14;
constexpr int32_t kResampleWeightOne = 1 << kResampleWeightBits;
constexpr int32_t kResampleMidShift = 8;    // vertical sum to the intermediate
constexpr int32_t kResampleOutShift = 20;   // horizontal sum to the byte

// The kernel of a resampling method (IsResampleMethod).
constexpr ResampleKernel KernelOfMethod(ScaleMethod m) {
  return m == kMethodArea ? ResampleKernel::kArea
                          : m == kMethodLanczos3 ? ResampleKernel::kLanczos3
                                                 : ResampleKernel::kLinear;
}

// The kernel's radius R at scale 1.
double ResampleRadius(ResampleKernel kernel);

}  // namespace corvantis
