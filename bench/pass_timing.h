// The time one pass of a job takes, over as many passes as fill a tenth of a second: the timing loop of the timing programs.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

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

// The best time of each pass over `rounds` rounds taken in turn, each pass
// warmed (caches, tables) before it is timed; a null pass keeps 1e30. On a
// shared machine the load then falls on every pass alike.
inline std::vector<double> BestInTurn(const std::vector<std::function<void()>>& passes,
                                      int rounds) {
  std::vector<double> best(passes.size(), 1e30);
  for (int round = 0; round < rounds; ++round) {
    for (size_t k = 0; k < passes.size(); ++k) {
      if (!passes[k]) continue;
      passes[k]();
      best[k] = std::min(best[k], SecondsPerPass(passes[k]));
    }
  }
  return best;
}

}  // namespace corvantis::bench
