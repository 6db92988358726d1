// The standard C++ band pool: workers that wait for bands to claim, one
// frame at a time.
#include "core/std_band_pool.h"

#include <algorithm>
#include <system_error>

namespace corvantis {

void StdBandPool::Grow(int32_t workers) {
  workers = std::min(workers, kMaxForcedBands - 1);
  while (static_cast<int32_t>(threads_.size()) < workers) {
    try {
      threads_.emplace_back([this] { WorkerMain(); });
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
  std::unique_lock<std::mutex> hold(lock_);
  work_ = &work;
  bands_ = bands;
  next_ = 0;
  pending_ = bands;
  wake_.notify_all();
  while (next_ < bands_) {
    const int32_t band = next_++;
    hold.unlock();
    work.RunBand(band);
    hold.lock();
    --pending_;
  }
  done_.wait(hold, [this] { return pending_ == 0; });
  work_ = nullptr;
  bands_ = next_ = 0;
}

void StdBandPool::WorkerMain() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    wake_.wait(hold, [this] { return quit_ || next_ < bands_; });
    if (quit_) return;
    const int32_t band = next_++;
    BandWork* work = work_;
    hold.unlock();
    work->RunBand(band);
    hold.lock();
    if (--pending_ == 0) done_.notify_all();
  }
}

void StdBandPool::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  std::lock_guard<std::mutex> hold(lock_);
  quit_ = false;
}

}  // namespace corvantis
