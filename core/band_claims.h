// The hand-out of one frame's bands to the threads of a pool without a
// lock, and the short spin a thread makes before it sleeps; the pools
// (core/std_band_pool.h, filter/band_pool.h) add only the sleeping.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#include <immintrin.h>
#endif

#include "core/frame_bands.h"

namespace corvantis {

// How long a thread spins before it sleeps: a worker waiting for the next
// frame, and the calling thread waiting for the last band of its frame.
// Back-to-back frames then start and end with no wake through the kernel;
// an idle pool sleeps after kWorkerSpin and uses no processor.
constexpr std::chrono::microseconds kWorkerSpin{200};
constexpr std::chrono::microseconds kCallerSpin{1000};

// One frame at a time: the calling thread opens it, then every thread
// (the caller too) runs bands of it until none is left. A band is claimed
// by one compare-and-swap on a word that holds the frame's number, its band
// count and the next band, so a thread that comes late to a frame, or
// between two, can never claim a band of another frame.
class BandClaims {
 public:
  // Opens the next frame: `bands` (1 to kMaxForcedBands) bands of `work`.
  // Only the calling thread opens, and only once the last frame is Done.
  // Returns the new frame's number.
  uint32_t Open(int32_t bands, BandWork& work);
  // The number of the frame opened last.
  uint32_t Frame() const { return static_cast<uint32_t>(word_.load(std::memory_order_acquire) >> 32); }
  // Runs bands of frame `frame` until it has none left to claim (or a later
  // frame is open); true when this thread ran the frame's last band to end.
  bool RunBands(uint32_t frame);
  // Every band of the frame opened last has run.
  bool Done() const { return pending_.load(std::memory_order_acquire) == 0; }

 private:
  std::atomic<uint64_t> word_{0};  // frame << 32 | bands << 16 | next band
  std::atomic<int32_t> pending_{0};
  std::atomic<BandWork*> work_{nullptr};
};

// Waits for `ready()` by spinning, at most about `limit`; whether it came.
template <typename Ready>
bool SpinUntil(Ready&& ready, std::chrono::microseconds limit) {
  if (ready()) return true;
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (int i = 0; i < 32; ++i) {
      if (ready()) return true;
#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
      _mm_pause();
#endif
    }
    if (std::chrono::steady_clock::now() >= end) return ready();
  }
}

}  // namespace corvantis
