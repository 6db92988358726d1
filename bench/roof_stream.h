// The memory roof of a job: a streaming pass that reads every input byte the
// job must read, once, with the widest loads the processor has, and writes
// every output byte once. Benchmark code only; its output bytes mean nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "core/fast/cpu_features.h"
#include "core/resize_plan.h"

namespace corvantis::bench {

// Which input bytes a job reads: the whole source rectangle (bilinear and
// the resampling filters) or only the source rows that nearest takes.
enum class RoofReads { kRectangle, kNearestRows };

// Per destination row, the source rows read before it is written: row
// sourceRows[k] for k in [first[i], first[i + 1]), each sourceBytes long.
struct RoofPlan {
  std::vector<int32_t> sourceRows;
  std::vector<int32_t> first;  // dstH + 1 entries
  // A row shorter than one register is not run (the passes write nothing).
  int32_t sourceBytes = 0;
  int32_t destinationBytes = 0;
  int32_t sourceOffset = 0;       // the rectangles' first bytes in their rows
  int32_t destinationOffset = 0;
};

RoofPlan MakeRoofPlan(const ResizePlan& plan, int32_t bytesPerPixel, RoofReads reads);

using RoofFunction = void (*)(const RoofPlan& roof, const ResizePlan& plan,
                              const uint8_t* in, uint8_t* out);

// The pass with 32-byte loads and stores where the level has AVX2, 16-byte
// ones otherwise (null below SSE2); `streamed`, its stores around the caches.
RoofFunction RoofFor(SimdLevel level, bool streamed);

// The two widths, each in a file compiled for its set; null when not built.
RoofFunction RoofSSE2(bool streamed);
RoofFunction RoofAVX2(bool streamed);

}  // namespace corvantis::bench
