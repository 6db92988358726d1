// What the environment asks of a hardening run: CORVANTIS_STRESS=1 selects
// the long run, CORVANTIS_SEED=<n> (decimal, or hexadecimal after 0x) the
// seed. Wine passes both from the Unix environment to the test program.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace corvantis::testing {

inline bool StressRunSelected() {
  const char* value = std::getenv("CORVANTIS_STRESS");
  return value && std::strcmp(value, "1") == 0;
}

// The seed the environment names, or `fallback` when it names none or
// something that is not a whole number.
inline uint64_t SeedFromEnvironment(uint64_t fallback) {
  const char* value = std::getenv("CORVANTIS_SEED");
  if (!value || !*value) return fallback;
  char* end = nullptr;
  const unsigned long long seed = std::strtoull(value, &end, 0);
  return *end == '\0' ? static_cast<uint64_t>(seed) : fallback;
}

}  // namespace corvantis::testing
