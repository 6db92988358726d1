// How long the soak runs and with which seed: a bounded run by default,
// ten minutes with CORVANTIS_STRESS=1; CORVANTIS_SEED=<n> picks the seed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace corvantis::testing {

struct SoakOptions {
  uint64_t seed;
  bool stress;
  DWORD runMs;    // how long frames and changes go on
  DWORD stallMs;  // no progress for this long is a hang
};

SoakOptions SoakOptionsFromEnvironment();
std::string Describe(const SoakOptions& options);

}  // namespace corvantis::testing
