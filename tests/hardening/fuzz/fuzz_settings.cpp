#include "tests/hardening/fuzz/fuzz_settings.h"

#include <cstdlib>
#include <cstring>

namespace corvantis::testing {

FuzzSettings FuzzSettingsFromEnvironment() {
  FuzzSettings settings{kDefaultFuzzSeed, false, kBoundedInputs};
  if (const char* seed = std::getenv("CORVANTIS_SEED"); seed && *seed) {
    settings.seed = static_cast<uint32_t>(std::strtoul(seed, nullptr, 0));
  }
  if (const char* stress = std::getenv("CORVANTIS_STRESS"); stress && std::strcmp(stress, "1") == 0) {
    settings.stress = true;
    settings.inputs = kStressInputs;
  }
  return settings;
}

}  // namespace corvantis::testing
