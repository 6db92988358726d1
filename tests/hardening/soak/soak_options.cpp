/*
 * Builds the soak's settings from the environment: a stress run changes only the length, 600 s
 * instead of 25 s, while the hang limit stays the same and a fixed default seed lets runs without
 * a chosen seed repeat their choices.
 */
#include "tests/hardening/soak/soak_options.h"

#include "tests/hardening/run_environment.h"

namespace corvantis::testing {
namespace {

constexpr uint64_t kDefaultSeed = 20250611;
constexpr DWORD kBoundedRunMs = 25000;
constexpr DWORD kStressRunMs = 600000;
constexpr DWORD kStallMs = 10000;

}  // namespace

SoakOptions SoakOptionsFromEnvironment() {
  const bool stress = StressRunSelected();
  return SoakOptions{SeedFromEnvironment(kDefaultSeed), stress,
                     stress ? kStressRunMs : kBoundedRunMs, kStallMs};
}

std::string Describe(const SoakOptions& options) {
  return "seed " + std::to_string(options.seed) +
         (options.stress ? ", stress run " : ", bounded run ") +
         std::to_string(options.runMs / 1000) + " s, hang after " +
         std::to_string(options.stallMs / 1000) + " s without progress";
}

}  // namespace corvantis::testing
