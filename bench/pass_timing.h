// The time one pass of a job takes, over as many passes as fill a tenth of a second: the timing loop of the timing programs.
#pragma once

#include <chrono>

namespace corvantis::bench {

template <typename Pass>
double SecondsPerPass(Pass& pass) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  long passes = 0;
  double seconds = 0;
  do {
    pass();
    ++passes;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } while (seconds < 0.1);
  return seconds / static_cast<double>(passes);
}

}  // namespace corvantis::bench
