// The standard C++ band pool: workers that spin a moment, then sleep on a
// condition variable, until a frame offers bands to claim.
#include "core/std_band_pool.h"

#include <algorithm>
#include <system_error>

namespace corvantis {

void StdBandPool::Grow(int32_t workers) {
  workers = std::min(workers, kMaxForcedBands - 1);
  while (static_cast<int32_t>(threads_.size()) < workers) {
    try {
      // No frame is open: the next one opened is the first it serves.
      threads_.emplace_back([this, served = claims_.Frame()] { WorkerMain(served); });
    } catch (const std::exception&) {
      return;  // the calling thread runs what no worker takes
    }
  }
}

void StdBandPool::Run(int32_t bands, BandWork& work) {
  if (bands <= 0) return;
  if (bands == 1) {
    work.RunBand(0);
    return;
  }
  Grow(bands - 1);
  const uint32_t frame = claims_.Open(bands, work);
  {
    // A worker that found no frame under the lock is asleep by now.
    std::lock_guard<std::mutex> hold(lock_);
  }
  wake_.notify_all();
  claims_.RunBands(frame);
  if (SpinUntil([this] { return claims_.Done(); }, kCallerSpin)) return;
  std::unique_lock<std::mutex> hold(lock_);
  done_.wait(hold, [this] { return claims_.Done(); });
}

void StdBandPool::WorkerMain(uint32_t served) {
  for (;;) {
    const auto ready = [&] { return quit_.load() || claims_.Frame() != served; };
    if (!SpinUntil(ready, kWorkerSpin)) {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, ready);
    }
    if (quit_.load()) return;
    served = claims_.Frame();
    if (claims_.RunBands(served)) {
      { std::lock_guard<std::mutex> hold(lock_); }
      done_.notify_all();
    }
  }
}

void StdBandPool::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    quit_.store(true);
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  quit_.store(false);
}

}  // namespace corvantis
