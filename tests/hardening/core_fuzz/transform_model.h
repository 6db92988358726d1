// The frame transform as its contract states it, built from the reference
// scalers and a plain row copy: which pass a frame runs, the bytes it
// leaves, and the back-end calls it makes. The fuzz target runs the real
// transform at every instruction set level against this model.
#pragma once

#include <cstdint>
#include <vector>

#include "core/frame_transform.h"
#include "stub_backend.h"

namespace corvantis::testing {

enum class Pass { kNone, kCopy, kNearest, kBilinear, kResample, kGdi, kGdip };

const char* NameOf(Pass pass);

// The buffers of one frame as the transform sees them: a size counts only
// with a buffer.
struct FrameBuffers {
  const uint8_t* in;
  int64_t inSize;
  uint8_t* out;
  int64_t outSize;
};

// The pass the frame runs; kNone when it is refused (no buffers, an empty
// plan, bounds that refuse, a pixel size or a method without a scaler).
Pass ChoosePass(const ScaleSettings& s, const StreamValues& v, const ResizePlan& plan,
                const FrameBuffers& frame);

// True when the pass's preparation and pixel work fit what a fuzz input may
// take (copies and back-end draws are bounded by the buffers).
bool Affordable(const ScaleSettings& s, const StreamValues& v, const ResizePlan& plan);

// One frame: the preparation's calls and clearing when `prepare`, then the
// pass. Appends the expected back-end calls.
Pass ModelFrame(const ScaleSettings& s, const StreamValues& v, const ResizePlan& plan,
                bool prepare, const FrameBuffers& frame, std::vector<BackendCall>* calls);

}  // namespace corvantis::testing
