// The quantised taps of one axis of a resampling filter: per destination
// index, its first source index, how many taps it has and their weights.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/resample_filter.h"

namespace corvantis {

struct ResampleAxis {
  int32_t count = 0;   // destination indices
  int32_t stride = 0;  // weights per index: the most taps of any index, rounded up to even
  std::vector<int32_t> first;    // per index: first source index (inside the frame)
  std::vector<int32_t> used;     // per index: taps, 1 .. stride
  std::vector<int16_t> weights;  // count * stride; unused taps are 0
  int32_t lowest = 0;            // the smallest first
  int32_t end = 0;               // one past the largest first + used

  const int16_t* WeightsOf(int32_t index) const {
    return weights.data() + static_cast<size_t>(index) * static_cast<size_t>(stride);
  }
  size_t Bytes() const {
    return first.capacity() * sizeof(int32_t) + used.capacity() * sizeof(int32_t) +
           weights.capacity() * sizeof(int16_t);
  }
};

constexpr int32_t kResampleTapCap = 1 << 28;

// The most taps an index of an axis can have, rounded up to even:
// ceil(2 * R * max(s, 1)) + 2, at most kResampleTapCap.
int32_t ResampleTapBound(ResampleKernel kernel, int32_t srcLength, int32_t dstLength);

// Builds the axis that maps [srcOffset, srcOffset + srcLength) of a frame
// of frameLength onto dstLength indices. The caller guarantees
// 0 <= srcOffset < frameLength, srcLength >= 0, srcOffset + srcLength <=
// frameLength and dstLength > 0. False when memory runs out (or an index
// finds no tap inside the frame, which those bounds exclude).
bool BuildResampleAxis(ResampleKernel kernel, int32_t srcOffset, int32_t srcLength,
                       int32_t dstLength, int32_t frameLength, ResampleAxis& axis);

// The double weights of one index before quantisation (taps in order, the
// first at *firstTap), for the tests of the quantisation.
std::vector<double> ResampleDoubleWeights(ResampleKernel kernel, int32_t srcOffset,
                                          int32_t srcLength, int32_t dstLength,
                                          int32_t frameLength, int32_t index,
                                          int32_t* firstTap);

}  // namespace corvantis
