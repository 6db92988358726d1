// Scaling method codes: 0 to 7 are the GDI+ interpolation modes, 8 and 9
// GDI StretchBlt, 10 and 11 our own scalers of defined arithmetic, 12 to 14
// our resampling filters (resample_filter.h).
#pragma once

#include <cstdint>

namespace corvantis {

using ScaleMethod = int32_t;

constexpr ScaleMethod kMethodGdipFirst = 0;   // InterpolationModeDefault
constexpr ScaleMethod kMethodGdipLast = 7;    // InterpolationModeHighQualityBicubic
constexpr ScaleMethod kMethodGdiColorOnColor = 8;
constexpr ScaleMethod kMethodGdiHalftone = 9;
constexpr ScaleMethod kMethodNearest = 10;
constexpr ScaleMethod kMethodBilinear = 11;
constexpr ScaleMethod kMethodLinear = 12;    // triangle filter
constexpr ScaleMethod kMethodArea = 13;      // box filter, area-weighted when shrinking
constexpr ScaleMethod kMethodLanczos3 = 14;  // Lanczos, a = 3
constexpr ScaleMethod kMethodCount = 15;

constexpr bool IsGdipMethod(ScaleMethod m) {
  return m >= kMethodGdipFirst && m <= kMethodGdipLast;
}
constexpr bool IsGdiMethod(ScaleMethod m) {
  return m == kMethodGdiColorOnColor || m == kMethodGdiHalftone;
}
constexpr bool IsResampleMethod(ScaleMethod m) {
  return m >= kMethodLinear && m <= kMethodLanczos3;
}
constexpr bool IsKnownMethod(ScaleMethod m) { return m >= 0 && m < kMethodCount; }

}  // namespace corvantis
