// The filter's pool of band threads on slim reader/writer locks and
// condition variables (futex-backed under Wine, no server round trip): the
// threads start at the first frame that needs them and end at Stop. Bands
// are claimed without the lock (BandClaims); the lock and the condition
// variables serve only a thread that has spun its moment and sleeps.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "core/band_claims.h"
#include "core/frame_bands.h"

namespace corvantis {

class Win32BandPool final : public BandPool {
 public:
  Win32BandPool() = default;
  Win32BandPool(const Win32BandPool&) = delete;
  Win32BandPool& operator=(const Win32BandPool&) = delete;
  ~Win32BandPool() override { Stop(); }

  // Starts the workers the bands need (bands - 1, as many as the system
  // gives) and runs the frame; the calling thread takes bands too.
  void Run(int32_t bands, BandWork& work) override;
  // Ends and joins every worker: none is left running code of this module.
  // The next Run starts them again.
  void Stop();
  int32_t Workers() const { return count_; }

 private:
  static constexpr int32_t kMaxWorkers = kMaxForcedBands - 1;
  static DWORD WINAPI WorkerMain(void* pool);
  void Grow(int32_t workers);
  void Work(uint32_t served);
  bool Woken(uint32_t served) const { return quit_.load() || claims_.Frame() != served; }

  BandClaims claims_;
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE wake_ = CONDITION_VARIABLE_INIT;
  CONDITION_VARIABLE done_ = CONDITION_VARIABLE_INIT;
  std::atomic<bool> quit_{false};
  std::atomic<uint32_t> startFrame_{0};  // the frame before a new worker's first
  HANDLE threads_[kMaxWorkers] = {};
  int32_t count_ = 0;
};

// The logical processors this process may run on (its affinity mask).
int32_t UsableProcessors();

// The band count CORVANTIS_THREADS forces in this process's environment
// (0: automatic; see ForcedBandsOf).
int32_t ForcedBandsFromEnvironment();

}  // namespace corvantis
