#include "tests/hardening/lifetime/lifetime_run.h"

#include <cstdlib>
#include <cstring>

namespace corvantis::testing {
namespace {

constexpr int kDefaultCycles = 10000;
constexpr int kStressCycles = 50000;
// The first thousand cycles settle the heaps and the platform's caches;
// growth is counted from there.
constexpr int kCheckpoint = 1000;
// Every setting that leaves the allocator to the downstream pin twice (the
// second time against the first frame); ten times in the long run.
constexpr int kDefaultGraphCycles = 1920;
constexpr int kStressGraphCycles = 9600;
constexpr unsigned kDefaultSeed = 1;

bool StressSelected() {
  const char* value = std::getenv("CORVANTIS_STRESS");
  return value && std::strcmp(value, "1") == 0;
}

unsigned SeedFromEnvironment() {
  const char* value = std::getenv("CORVANTIS_SEED");
  if (!value || !*value) return kDefaultSeed;
  char* end = nullptr;
  const unsigned long seed = std::strtoul(value, &end, 10);
  return *end == '\0' ? static_cast<unsigned>(seed) : kDefaultSeed;
}

}  // namespace

std::string LifetimeRun::Describe() const {
  return "seed " + std::to_string(seed) + (stress ? ", CORVANTIS_STRESS=1" : ", default run");
}

LifetimeRun LifetimeRunFromEnvironment() {
  LifetimeRun run;
  run.stress = StressSelected();
  run.cycles = run.stress ? kStressCycles : kDefaultCycles;
  run.checkpoint = kCheckpoint;
  run.graphCycles = run.stress ? kStressGraphCycles : kDefaultGraphCycles;
  run.seed = SeedFromEnvironment();
  return run;
}

}  // namespace corvantis::testing
