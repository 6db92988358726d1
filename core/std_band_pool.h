// A pool of band threads in standard C++, for programs that run the core
// without the filter: the native tests and benchmarks. The filter has its
// own pool on the platform's locks (filter/band_pool.h).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "core/frame_bands.h"

namespace corvantis {

class StdBandPool final : public BandPool {
 public:
  StdBandPool() = default;
  StdBandPool(const StdBandPool&) = delete;
  StdBandPool& operator=(const StdBandPool&) = delete;
  ~StdBandPool() override { Stop(); }

  // Starts the workers the bands need (bands - 1) on the first call that
  // needs them.
  void Run(int32_t bands, BandWork& work) override;
  // Ends every worker; the next Run starts them again.
  void Stop();
  int32_t Workers() const { return static_cast<int32_t>(threads_.size()); }

 private:
  void Grow(int32_t workers);
  void WorkerMain();

  std::mutex lock_;
  std::condition_variable wake_, done_;
  BandWork* work_ = nullptr;
  int32_t bands_ = 0, next_ = 0, pending_ = 0;
  bool quit_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace corvantis
