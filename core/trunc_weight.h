// The three-byte bilinear blend truncates a signed byte difference times a
// double fraction. For most fractions that equals an integer form, which
// SIMD rows compute in 16-bit lanes; the preparation proves the equality for
// every difference before any row relies on it.
#pragma once

#include <cstdint>

namespace corvantis {

// trunc(d * fraction) in double precision, d from -128 to 127: the
// arithmetic of the three-byte path.
int32_t TruncatedProduct(int32_t d, double fraction);

// The integer form of the same product: sign(d) * ((|d| * weight) >> 16).
int32_t IntegerProduct(int32_t d, uint16_t weight);

// Finds a weight whose integer form equals the double form for all 256
// differences, checking every one. False when none exists (a rounding of the
// double product to the next integer that no single ratio reproduces) or the
// fraction lies outside [0, 1); the caller then keeps the double form.
bool ProveIntegerWeight(double fraction, uint16_t* weight);

}  // namespace corvantis
