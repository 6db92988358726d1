/*
 * Adds up the clock ticks spent in the stages of a stream and prints their averages per frame. A
 * Scope reads the clock when it is built and adds the difference to its stage when it is
 * destroyed, so scopes may nest, and Report takes the nested stages out of the graph's figure.
 */
#include "tools/stage_timer.h"

#include <cstdio>

namespace corvantis::host {

StageTimer::StageTimer() : enabled_(GetEnvironmentVariableW(L"CORVANTIS_PROFILE", nullptr, 0) > 0) {
  QueryPerformanceFrequency(&frequency_);
  QueryPerformanceCounter(&created_);
}

void StageTimer::Report(int32_t frames) const {
  if (!enabled_ || frames <= 0) return;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // At 10,000,000 ticks a second and 100 frames this is 0.000001, so 50,000,000 ticks print as
  // 50.00 ms.
  const double perFrame = 1000.0 / static_cast<double>(frequency_.QuadPart) / frames;
  const int64_t read = ticks_[int(Stage::kRead)], copy = ticks_[int(Stage::kCopyIn)];
  const int64_t graph = ticks_[int(Stage::kGraph)], write = ticks_[int(Stage::kWrite)];
  // The graph's figure includes the copy in and the write, which run inside
  // delivery: they are taken out of it.
  std::fprintf(stderr,
               "profile: %d frames, ms per frame: read %.2f, copy into sample %.2f, "
               "transform and delivery %.2f, write %.2f, total %.2f\n",
               frames, read * perFrame, copy * perFrame, (graph - copy - write) * perFrame,
               write * perFrame, (now.QuadPart - created_.QuadPart) * perFrame);
}

StageTimer::Scope::Scope(StageTimer* timer, Stage stage) : timer_(timer), stage_(stage) {
  if (timer_->enabled_) QueryPerformanceCounter(&begin_);
}

StageTimer::Scope::~Scope() {
  // begin_ was not set when timing is off.
  if (!timer_->enabled_) return;
  LARGE_INTEGER end;
  QueryPerformanceCounter(&end);
  timer_->ticks_[static_cast<int>(stage_)] += end.QuadPart - begin_.QuadPart;
}

}  // namespace corvantis::host
