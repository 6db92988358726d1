// Row pitch and image size formulas shared by every writer of frames.
#pragma once

#include <cstdint>

namespace corvantis {

// Smallest multiple of 4 not below count (defined for count >= 0). The
// three counts above INT32_MAX - 3 wrap to INT32_MIN; use OutputImageSize
// where that matters.
int32_t RoundUpToFour(int32_t count);

// Pitch of an input row: rows are 4-byte aligned, as in a DIB.
// ((bitCount * width + 31) >> 3, unsigned) with the two low bits cleared.
// The product wraps in 32 bits, so any width gives a value in 0 .. 2^29 - 4.
int32_t InputStride(uint16_t bitCount, int32_t width);

// Pitch of a row of a DIB (a bitmap's rows are 4-byte aligned), in 64 bits
// so that no header's product overflows: (bitCount * width + 31) / 32 * 4.
// For the frames the filter accepts this is InputStride's value; the host,
// the GDI back-end and the filter's frame limits use this one.
constexpr int64_t DibStride(int64_t bitCount, int64_t width) {
  return (bitCount * width + 31) / 32 * 4;
}

// Pitch of an output row: packed, no alignment. (bitCount >> 3) * width,
// wrapping in 32 bits when the product does not fit.
int32_t OutputStride(uint16_t bitCount, int32_t width);

// Declared output image size: bytesPerPixel * height * RoundUpToFour(width),
// in 64 bits so that a caller can see when it no longer fits 32 (a product
// beyond 64 bits saturates at the int64 limit of its sign).
int64_t OutputImageSize(int32_t bytesPerPixel, int32_t width, int32_t height);

}  // namespace corvantis
