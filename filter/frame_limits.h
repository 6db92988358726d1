// Frame sizes the filter accepts: positive, and small enough that every byte
// count derived from them (strides, image sizes, buffer requests) fits the
// 32-bit fields and sample sizes of the platform.
#pragma once

#include <cstdint>

#include "core/frame_format.h"

namespace corvantis {

constexpr int64_t kMaxFrameBytes = INT32_MAX;

// An output size the host may set: the frame of its largest pixel (4 bytes)
// with rows rounded up to 4 pixels, as the declared image size counts it.
inline bool IsAcceptableOutputSize(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return false;
  const int64_t rowBytes = 4 * ((width + 3) / 4 * 4);
  return rowBytes <= kMaxFrameBytes && rowBytes * height <= kMaxFrameBytes;
}

// A bottom-up input frame of `bitCount` bits per pixel with 4-byte aligned
// rows. (int64_t operands: no product below can overflow.)
inline bool IsAcceptableInputFrame(int64_t bitCount, int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return false;
  const int64_t stride = DibStride(bitCount, width);
  return stride <= kMaxFrameBytes && stride * height <= kMaxFrameBytes;
}

}  // namespace corvantis
