#include "tests/hardening/soak/soak_options.h"

#include <cstdlib>
#include <cstring>

namespace corvantis::testing {
namespace {

constexpr uint64_t kDefaultSeed = 20250611;
constexpr DWORD kBoundedRunMs = 25000;
constexpr DWORD kStressRunMs = 600000;
constexpr DWORD kStallMs = 10000;

}  // namespace

SoakOptions SoakOptionsFromEnvironment() {
  SoakOptions options{kDefaultSeed, false, kBoundedRunMs, kStallMs};
  const char* stress = std::getenv("CORVANTIS_STRESS");
  if (stress && std::strcmp(stress, "1") == 0) {
    options.stress = true;
    options.runMs = kStressRunMs;
  }
  const char* seed = std::getenv("CORVANTIS_SEED");
  if (seed && *seed) options.seed = std::strtoull(seed, nullptr, 0);
  return options;
}

std::string Describe(const SoakOptions& options) {
  return "seed " + std::to_string(options.seed) +
         (options.stress ? ", stress run " : ", bounded run ") +
         std::to_string(options.runMs / 1000) + " s, hang after " +
         std::to_string(options.stallMs / 1000) + " s without progress";
}

}  // namespace corvantis::testing
