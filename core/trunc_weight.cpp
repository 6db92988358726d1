#include "core/trunc_weight.h"

namespace corvantis {

int32_t TruncatedProduct(int32_t d, double fraction) {
  return static_cast<int32_t>(static_cast<double>(d) * fraction);
}

int32_t IntegerProduct(int32_t d, uint16_t weight) {
  const uint32_t magnitude = static_cast<uint32_t>(d < 0 ? -d : d);
  const int32_t t = static_cast<int32_t>((magnitude * weight) >> 16);
  return d < 0 ? -t : t;
}

bool ProveIntegerWeight(double fraction, uint16_t* weight) {
  if (!(fraction >= 0.0 && fraction < 1.0)) return false;  // also false for NaN
  // The least weight whose ratio weight / 65536 reaches F(n) / n for every
  // magnitude n, where F(n) = trunc(n * fraction): any smaller one gives
  // some n too little.
  uint32_t least = 0;
  for (int32_t n = 1; n <= 128; ++n) {
    const uint32_t f = static_cast<uint32_t>(TruncatedProduct(n, fraction));
    const uint32_t needed = (f * 65536u + static_cast<uint32_t>(n) - 1) / static_cast<uint32_t>(n);
    if (needed > least) least = needed;
  }
  if (least > 65535u) return false;
  const uint16_t candidate = static_cast<uint16_t>(least);
  for (int32_t d = -128; d <= 127; ++d) {
    if (IntegerProduct(d, candidate) != TruncatedProduct(d, fraction)) return false;
  }
  *weight = candidate;
  return true;
}

}  // namespace corvantis
