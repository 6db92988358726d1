// Frames handed to a band pool back to back, with bands so short that its
// threads come late to a frame or between two: every band of every frame
// must run once, and only while that frame's Run is in progress. Shared by
// the standard pool's test and the filter's.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/frame_bands.h"

namespace corvantis::testing {

// Records each band's runs and any run outside a frame.
class HandOutWork final : public BandWork {
 public:
  void Open(int32_t bands) {
    bands_ = bands;
    for (std::atomic<int32_t>& runs : runs_) runs.store(0);
    open_.store(true);
  }
  void Close() { open_.store(false); }
  void RunBand(int32_t band) override {
    if (!open_.load() || band < 0 || band >= bands_) {
      strays_.fetch_add(1);
      return;
    }
    runs_[band].fetch_add(1);
    // Bands of different lengths, so that the threads finish apart.
    for (volatile int32_t spin = 0; spin < (band % 5) * 50;) spin = spin + 1;
  }
  // The first band that did not run exactly once, or -1.
  int32_t Miscounted() const {
    for (int32_t band = 0; band < bands_; ++band) {
      if (runs_[band].load() != 1) return band;
    }
    return -1;
  }
  int32_t Strays() const { return strays_.load(); }

 private:
  std::atomic<bool> open_{false};
  int32_t bands_ = 0;
  std::atomic<int32_t> runs_[kMaxForcedBands] = {};
  std::atomic<int32_t> strays_{0};
};

// Runs `frames` frames on `pool` (stopped now and then); an empty
// text when every band ran once within its frame, else what went wrong.
template <typename Pool>
std::string HandOutFrames(Pool& pool, int32_t frames) {
  static const int32_t kBands[] = {2, 8, 3, 1, 5, 8, 4, 16, 2, 7};
  HandOutWork work;
  for (int32_t frame = 0; frame < frames; ++frame) {
    const int32_t bands = kBands[frame % 10];
    work.Open(bands);
    pool.Run(bands, work);
    work.Close();
    const int32_t band = work.Miscounted();
    if (band >= 0) {
      return "frame " + std::to_string(frame) + " of " + std::to_string(bands) + " bands: band " +
             std::to_string(band) + " did not run once";
    }
    if (work.Strays() != 0) {
      return std::to_string(work.Strays()) + " band runs outside their frame by frame " +
             std::to_string(frame);
    }
    if (frame % 997 == 996) pool.Stop();
  }
  return "";
}

}  // namespace corvantis::testing
