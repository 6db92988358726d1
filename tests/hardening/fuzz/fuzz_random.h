// The fuzz's one source of choices: a seeded Mersenne Twister read through
// helpers of our own (not the library's distributions, whose results differ
// between standard libraries), so one seed means one run everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

namespace corvantis::testing {

class FuzzRandom {
 public:
  explicit FuzzRandom(uint32_t seed) : engine_(seed) {}

  uint32_t Next() { return static_cast<uint32_t>(engine_()); }
  // 0 .. n - 1 (n > 0); the slight bias of a modulo does not matter here.
  uint32_t Below(uint32_t n) { return Next() % n; }
  // lo .. hi, both included.
  int32_t Between(int32_t lo, int32_t hi) {
    const uint32_t span = static_cast<uint32_t>(int64_t{hi} - lo + 1);
    return span == 0 ? static_cast<int32_t>(Next()) : static_cast<int32_t>(lo + int64_t{Below(span)});
  }
  bool OneIn(uint32_t n) { return Below(n) == 0; }
  // true with probability percent / 100.
  bool Percent(uint32_t percent) { return Below(100) < percent; }
  int32_t AnyInt32() { return static_cast<int32_t>(Next()); }

  template <typename T, size_t N>
  const T& Pick(const T (&values)[N]) {
    return values[Below(static_cast<uint32_t>(N))];
  }

 private:
  std::mt19937 engine_;
};

}  // namespace corvantis::testing
