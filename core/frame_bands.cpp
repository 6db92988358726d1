// The band count of a frame, the edges of its bands and the forced count
// read from text.
#include "core/frame_bands.h"

#include <algorithm>

namespace corvantis {

int32_t BandCount(int32_t dstW, int32_t dstH, int32_t processors, int32_t forced) {
  if (dstW <= 0 || dstH <= 0) return 1;
  if (forced > 0) return std::min({forced, kMaxForcedBands, dstH});
  const int64_t bySize = static_cast<int64_t>(dstW) * dstH / kBandPixels;
  const int64_t cap = std::min<int64_t>({kMaxAutoBands, std::max(processors, 1), dstH});
  return static_cast<int32_t>(std::clamp<int64_t>(bySize, 1, cap));
}

int32_t BandEdge(int32_t rows, int32_t bands, int32_t k) {
  if (bands <= 0 || rows <= 0) return 0;
  k = std::clamp(k, 0, bands);
  return static_cast<int32_t>(static_cast<int64_t>(rows) * k / bands);
}

int32_t ForcedBandsOf(const char* text) {
  if (!text || !*text) return 0;
  int32_t value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return 0;
    value = std::min(value * 10 + (*c - '0'), kMaxForcedBands);
  }
  return value;
}

}  // namespace corvantis
