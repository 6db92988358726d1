// How long the fuzz runs and from which seed, from the environment:
// CORVANTIS_STRESS=1 selects the long run, CORVANTIS_SEED=<n> the seed.
#pragma once

#include <cstdint>

namespace corvantis::testing {

struct FuzzSettings {
  uint32_t seed;
  bool stress;
  uint64_t inputs;  // cases to run
};

// The bounded run's seed when the environment names none.
constexpr uint32_t kDefaultFuzzSeed = 20240917u;
// The bounded run: some 20 to 40 seconds under Wine on the build machine.
constexpr uint64_t kBoundedInputs = 300000;
constexpr uint64_t kStressInputs = 1000000;

FuzzSettings FuzzSettingsFromEnvironment();

}  // namespace corvantis::testing
