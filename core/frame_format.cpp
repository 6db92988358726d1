#include "core/frame_format.h"

#include <cstdint>
#include <limits>

namespace corvantis {
namespace {

// Two's-complement reading of 32 bits, without the implementation-defined
// unsigned-to-signed conversion.
int32_t FromBits(uint32_t bits) {
  if (bits <= 0x7FFFFFFFu) return static_cast<int32_t>(bits);
  return -static_cast<int32_t>(~bits) - 1;
}

// a * b, or the int64 limit of the product's sign when it does not fit.
int64_t SaturatingMultiply(int64_t a, int64_t b) {
  if (a == 0 || b == 0) return 0;
  const bool negative = (a < 0) != (b < 0);
  const uint64_t ua = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
  const uint64_t ub = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (ua > limit / ub) {
    return negative ? std::numeric_limits<int64_t>::min()
                    : std::numeric_limits<int64_t>::max();
  }
  const uint64_t product = ua * ub;
  return negative ? -static_cast<int64_t>(product - 1) - 1 : static_cast<int64_t>(product);
}

}  // namespace

int32_t RoundUpToFour(int32_t count) {
  // Unsigned, so that the last three counts below INT32_MAX wrap instead of
  // overflowing; below zero this still gives the next multiple of 4.
  const uint32_t bits = static_cast<uint32_t>(count);
  const uint32_t remainder = bits % 4;
  if (remainder == 0) return count;
  return FromBits(bits + 4 - remainder);
}

int32_t InputStride(uint16_t bitCount, int32_t width) {
  // The 32-bit product and sum wrap as the signed ones do on the platform;
  // after the shift the value is below 2^29, so it always fits.
  const uint32_t bits = uint32_t{bitCount} * static_cast<uint32_t>(width) + 31u;
  return static_cast<int32_t>((bits >> 3) & ~uint32_t{3});
}

int32_t OutputStride(uint16_t bitCount, int32_t width) {
  return FromBits(static_cast<uint32_t>(bitCount >> 3) * static_cast<uint32_t>(width));
}

int64_t OutputImageSize(int32_t bytesPerPixel, int32_t width, int32_t height) {
  // Rounded in 64 bits: RoundUpToFour(INT32_MAX) does not fit 32.
  const int64_t w = width;
  const int64_t paddedWidth = w % 4 == 0 ? w : w + 4 - ((w % 4 + 4) % 4);
  return SaturatingMultiply(SaturatingMultiply(bytesPerPixel, height), paddedWidth);
}

}  // namespace corvantis
