// How a frame is cut into bands of destination rows and the interface a
// pool of threads offers to run them; no threads here.
#pragma once

#include <cstdint>

namespace corvantis {

// The automatic count never passes this, nor the processors the process may
// use; a count forced through the environment never passes the second.
constexpr int32_t kMaxAutoBands = 8;
constexpr int32_t kMaxForcedBands = 64;
// The automatic count gives no band fewer output pixels than this.
constexpr int64_t kBandPixels = 64 * 1024;

// One band of a frame: RunBand(b) writes the rows of band b only. Bands of
// one frame may run at once on different threads.
class BandWork {
 public:
  virtual void RunBand(int32_t band) = 0;

 protected:
  ~BandWork() = default;
};

// Runs every band of a frame once, the calling thread taking part, and
// returns when all have run. It cannot fail: a pool that has fewer threads
// than bands (or none) runs the rest on the calling thread.
class BandPool {
 public:
  virtual ~BandPool() = default;
  virtual void Run(int32_t bands, BandWork& work) = 0;
};

// The bands of a dstW x dstH frame: `forced` (1 to kMaxForcedBands) bands,
// or one a row when the frame has fewer rows; with `forced` 0 one band per
// kBandPixels output pixels, at least 1, at most kMaxAutoBands and
// `processors`.
int32_t BandCount(int32_t dstW, int32_t dstH, int32_t processors, int32_t forced);

// The first row of band k of `bands` over `rows` rows (k = bands gives
// `rows`): the rows split as evenly as whole rows allow.
int32_t BandEdge(int32_t rows, int32_t bands, int32_t k);

// The forced count a CORVANTIS_THREADS value asks for: 0 (automatic) for
// null, empty, "0" or anything but decimal digits, else the number capped
// at kMaxForcedBands.
int32_t ForcedBandsOf(const char* text);

}  // namespace corvantis
