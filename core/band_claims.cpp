// Bands claimed by compare-and-swap on one word: the frame's number, its
// band count and the next band to run.
#include "core/band_claims.h"

namespace corvantis {

uint32_t BandClaims::Open(int32_t bands, BandWork& work) {
  work_.store(&work, std::memory_order_relaxed);
  pending_.store(bands, std::memory_order_relaxed);
  const uint64_t frame = (word_.load(std::memory_order_relaxed) >> 32) + 1;
  // Releases the work and the count to whoever reads the new frame's word.
  word_.store(frame << 32 | static_cast<uint64_t>(bands) << 16, std::memory_order_seq_cst);
  return static_cast<uint32_t>(frame);
}

bool BandClaims::RunBands(uint32_t frame) {
  bool last = false;
  uint64_t word = word_.load(std::memory_order_acquire);
  for (;;) {
    if (static_cast<uint32_t>(word >> 32) != frame) return last;
    const uint64_t bands = (word >> 16) & 0xFFFF, next = word & 0xFFFF;
    if (next >= bands) return last;
    if (!word_.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
      continue;
    }
    // The frame cannot end before this band does, so its work is still set.
    work_.load(std::memory_order_relaxed)->RunBand(static_cast<int32_t>(next));
    last = pending_.fetch_sub(1, std::memory_order_acq_rel) == 1;
    word = word_.load(std::memory_order_acquire);
  }
}

}  // namespace corvantis
