// A pool of band threads in standard C++, for programs that run the core
// without the filter: the native tests and benchmarks. The filter has its
// own pool on the platform's locks (filter/band_pool.h); both hand out
// bands through BandClaims.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "core/band_claims.h"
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
  void WorkerMain(uint32_t served);

  BandClaims claims_;
  std::mutex lock_;  // for the sleeping only: bands are claimed without it
  std::condition_variable wake_, done_;
  std::atomic<bool> quit_{false};
  std::vector<std::thread> threads_;
};

}  // namespace corvantis
