/*
 * Reads the stress switch once, so the flag and the number of cases agree: 1000000 with it, 300000
 * without.
 */
#include "tests/hardening/fuzz/fuzz_settings.h"

#include "tests/hardening/run_environment.h"

namespace corvantis::testing {

FuzzSettings FuzzSettingsFromEnvironment() {
  const bool stress = StressRunSelected();
  return FuzzSettings{static_cast<uint32_t>(SeedFromEnvironment(kDefaultFuzzSeed)), stress,
                      stress ? kStressInputs : kBoundedInputs};
}

}  // namespace corvantis::testing
