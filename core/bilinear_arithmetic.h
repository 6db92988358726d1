// The per-byte arithmetic of both bilinear paths, shared by the reference
// rows and the table-driven C rows. Private to the core; not for the SIMD
// files (they carry the same arithmetic in lanes).
#pragma once

#include <cstdint>

namespace corvantis {

// A byte difference taken modulo 256 and read as -128 .. 127.
inline int32_t SignedByteDifference(int32_t b, int32_t a) {
  return (((b - a) & 0xFF) ^ 0x80) - 0x80;
}

// floor(v / 256) for |v| <= 65536 (every product of a difference and a
// weight), by a division of a non-negative value: no branch on the sign and
// no shift of a negative value.
inline int32_t FloorDiv256(int32_t v) { return (v + 65536) / 256 - 256; }

// Three-byte path: the wrapped difference scaled by a double fraction,
// truncated toward zero.
inline int32_t Blend24(int32_t a, int32_t b, double fraction) {
  return (a + static_cast<int32_t>(SignedByteDifference(b, a) * fraction)) & 0xFF;
}

// Four-byte path, across: the wrapped difference times an 8-bit weight,
// floored.
inline int32_t Blend32Across(int32_t a, int32_t b, int32_t weight) {
  return (a + FloorDiv256(SignedByteDifference(b, a) * weight)) & 0xFF;
}

// Four-byte path, down: the true difference, floored, so the result lies
// between the two.
inline int32_t Blend32Down(int32_t h0, int32_t h1, int32_t weight) {
  return (h0 + FloorDiv256((h1 - h0) * weight)) & 0xFF;
}

}  // namespace corvantis
