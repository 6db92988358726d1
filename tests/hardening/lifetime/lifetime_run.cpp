#include "tests/hardening/lifetime/lifetime_run.h"

#include "tests/hardening/run_environment.h"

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

}  // namespace

std::string LifetimeRun::Describe() const {
  return "seed " + std::to_string(seed) + (stress ? ", CORVANTIS_STRESS=1" : ", default run");
}

LifetimeRun LifetimeRunFromEnvironment() {
  LifetimeRun run;
  run.stress = StressRunSelected();
  run.cycles = run.stress ? kStressCycles : kDefaultCycles;
  run.checkpoint = kCheckpoint;
  run.graphCycles = run.stress ? kStressGraphCycles : kDefaultGraphCycles;
  run.seed = static_cast<unsigned>(SeedFromEnvironment(kDefaultSeed));
  return run;
}

}  // namespace corvantis::testing
