/*
 * Generates reproducible input and output bytes and inspects plans before their pixels are
 * touched. The fills depend only on the offset, so the untouched value of a byte can be recomputed
 * later. The plan predicates act as gates: they tell whether a pass is affordable, stays inside
 * its input, and has a destination that DestinationMask can map.
 */
#include "fuzz_frames.h"

#include <cstring>
#include <sstream>

namespace corvantis::testing {

void FillInput(const FuzzCase& c, int frame, uint8_t* bytes, size_t size) {
  const uint32_t f = static_cast<uint32_t>(frame);
  // Frame 0 has scale 1 and shift 0, leaving the bytes as they are. The scale is always odd, so
  // modulo 256 different bytes stay different; in frame 1, byte 10 becomes 10 * 3 + 59 = 89.
  const uint32_t scale = 2u * f + 1u, shift = 59u * f;
  if (c.pixelCount == 0) {
    for (size_t k = 0; k < size; ++k) {
      bytes[k] = static_cast<uint8_t>((static_cast<uint32_t>(k) * 37u + 11u) * scale + shift);
    }
    return;
  }
  // Byte for byte as fuzzed on the first pass over the buffer, then shifted
  // on every further pass.
  size_t at = 0;
  uint32_t pass = 0;
  for (size_t k = 0; k < size; ++k) {
    bytes[k] = static_cast<uint8_t>((c.pixels[at] + pass * 97u) * scale + shift);
    if (++at == c.pixelCount) {
      at = 0;
      ++pass;
    }
  }
}

// Sets the top bit, giving 128 to 255, while SecondFill gives 1 to 127, so the two can never
// match. Offset 5 gives 145 and 66.
uint8_t FirstFill(size_t offset) { return static_cast<uint8_t>(0x80 | ((offset * 29) & 0x7F)); }
uint8_t SecondFill(size_t offset) { return static_cast<uint8_t>(1 + (offset * 13) % 0x7F); }

void FillFirst(uint8_t* bytes, size_t size) {
  for (size_t k = 0; k < size; ++k) bytes[k] = FirstFill(k);
}

void FillSecond(uint8_t* bytes, size_t size) {
  for (size_t k = 0; k < size; ++k) bytes[k] = SecondFill(k);
}

std::string FirstDifference(const uint8_t* expected, const uint8_t* actual, size_t size,
                            int32_t stride) {
  if (size == 0 || std::memcmp(expected, actual, size) == 0) return "";
  size_t first = 0, differing = 0;
  for (size_t k = 0; k < size; ++k) {
    // The increment runs only for a mismatch, so this counts them all and records just the first.
    if (expected[k] != actual[k] && differing++ == 0) first = k;
  }
  if (differing == 0) return "";
  std::ostringstream s;
  s << differing << " of " << size << " byte(s) differ; first at offset " << first;
  if (stride > 0) {
    s << " (row " << first / static_cast<size_t>(stride) << ", byte "
      << first % static_cast<size_t>(stride) << ")";
  }
  s << ": expected " << int{expected[first]} << ", got " << int{actual[first]};
  return s.str();
}

bool SmallEnough(const ResizePlan& p) {
  if (p.dstW <= 0 || p.dstH <= 0) return true;
  constexpr int64_t kLinear = int64_t{1} << 12;
  constexpr int64_t kArea = int64_t{1} << 15;
  // Both limits are needed: 4000x10 passes the sum but fails the area, at 40000 against 32768.
  return int64_t{p.dstW} + p.dstH <= kLinear && int64_t{p.dstW} * p.dstH <= kArea;
}

bool NearestInsideFrame(const ResizePlan& p) {
  if (p.dstW <= 0 || p.dstH <= 0) return true;  // nothing is read
  double x = static_cast<double>(p.srcX);
  for (int32_t j = 0; j < p.dstW; ++j) {
    // Written as a negated range test so that a NaN position is refused too.
    if (!(x >= 0.0 && x < static_cast<double>(p.inWidth))) return false;
    x += p.xStep;
  }
  const double originY = static_cast<double>(p.srcY);
  double y = 0.0;
  for (int32_t i = 0; i < p.dstH; ++i) {
    // Rows sum from zero and add the origin afterwards, whereas columns start at srcX; the
    // rounding can differ, so the two forms are not interchangeable.
    const double position = originY + y;
    if (!(position >= 0.0 && position < static_cast<double>(p.inHeight))) return false;
    y += p.yStep;
  }
  return true;
}

bool DestinationRowsApart(const ResizePlan& p, int32_t bytesPerPixel) {
  // The last term keeps a row from running into the next: 3-byte pixels with dstX 2 and dstW 4 end
  // at byte 18, which fits a stride of 20 but not 16.
  return p.dstW > 0 && p.dstH > 0 && p.dstX >= 0 && p.dstY >= 0 && p.outStride > 0 &&
         int64_t{p.dstY} + p.dstH <= p.outHeight &&
         int64_t{bytesPerPixel} * (int64_t{p.dstX} + p.dstW) <= p.outStride;
}

std::vector<uint8_t> DestinationMask(const ResizePlan& p, int32_t bytesPerPixel, bool flip,
                                     size_t outBytes) {
  std::vector<uint8_t> mask(outBytes, 0);
  for (int32_t i = 0; i < p.dstH; ++i) {
    // With outHeight 10 and dstY 2, the first destination row is 2, or 7 when flipped.
    const int64_t row = flip ? int64_t{p.outHeight} - 1 - (int64_t{p.dstY} + i) : int64_t{p.dstY} + i;
    const int64_t start = row * p.outStride + int64_t{bytesPerPixel} * p.dstX;
    const int64_t end = start + int64_t{bytesPerPixel} * p.dstW;
    for (int64_t k = start; k < end && k < static_cast<int64_t>(outBytes); ++k) {
      mask[static_cast<size_t>(k)] = 1;
    }
  }
  return mask;
}

}  // namespace corvantis::testing
