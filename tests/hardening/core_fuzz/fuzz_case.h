// One fuzz input read as the values a stream, the host's settings and the
// two samples of a frame can take: sizes over the whole int32 range, any
// flag, method, bit count, pixel size and stride, buffers smaller, equal or
// larger than the frame, and the pixel bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/frame_transform.h"
#include "core/resize_plan.h"

namespace corvantis::testing {

// How a sample's buffer size is chosen once the plan is known.
struct SizeChoice {
  uint8_t selector = 0;
  uint16_t raw = 0;
};

// A plan field replaced by a fuzzed value for the entry points that take
// any plan (bilinear, the tables, the bounds).
struct PlanOverride {
  int32_t field = 0;  // index into the ResizePlan fields, in declaration order
  int32_t value = 0;  // integer fields
  double step = 0.0;  // xStep and yStep
};

struct FuzzCase {
  ScaleSettings settings;
  StreamValues stream;
  // A second preparation: the host switches method and flag while streaming.
  bool changeSettings = false;
  ScaleMethod method2 = kMethodNearest;
  int32_t flag2 = kResizeStretch;

  SizeChoice inChoice, outChoice;
  bool inNull = false, outNull = false;  // a sample without a buffer
  int64_t inSize = 0, outSize = 0;       // resolved by ResolveBufferSizes

  bool hasTime = false, hasMediaTime = false, syncPoint = false, preroll = false;
  int64_t timeStart = 0, timeStop = 0, mediaStart = 0, mediaStop = 0;

  std::vector<PlanOverride> overrides;
  double fraction = 0.0;  // a weight fraction for the integer-weight proof

  const uint8_t* pixels = nullptr;  // what is left of the input: pixel bytes
  size_t pixelCount = 0;
};

// Largest buffer a sample gets: frames stay small enough to run many.
constexpr int64_t kMaxBufferBytes = int64_t{1} << 16;

FuzzCase DecodeFuzzCase(const uint8_t* data, size_t size);

// The plan the stream and settings give, as PrepareResize computes it.
ResizePlan PlanOf(const ScaleSettings& settings, const StreamValues& stream);

// Picks both buffer sizes from their choices and the frames of the plan.
void ResolveBufferSizes(FuzzCase& c, const ResizePlan& plan);

// The plan with the case's overrides applied.
ResizePlan OverriddenPlan(const FuzzCase& c, const ResizePlan& plan);

std::string Describe(const FuzzCase& c);
std::string Describe(const ResizePlan& p);

}  // namespace corvantis::testing
