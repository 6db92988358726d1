// How long the lifetime loops run: the bounded default, or the long run
// that CORVANTIS_STRESS=1 selects; CORVANTIS_SEED=<n> reorders the cycles'
// settings.
#pragma once

#include <string>

namespace corvantis::testing {

struct LifetimeRun {
  int cycles;       // direct cycles: filters made, connected, streamed, released
  int checkpoint;   // the cycle after which the memory baseline is taken
  int graphCycles;  // cycles in the platform's graph
  unsigned seed;    // picks the order of the settings over the cycles
  bool stress;

  // "seed 1, default run" or "seed 1, CORVANTIS_STRESS=1", for the start
  // line and every failure.
  std::string Describe() const;
};

LifetimeRun LifetimeRunFromEnvironment();

}  // namespace corvantis::testing
