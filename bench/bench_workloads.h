// The four resizes every benchmark times (and W5, which the frame timings add), and the frames they scale: the
// same sizes and the same pseudo-random picture for our scalers and for
// every library beside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/resize_plan.h"

namespace corvantis::bench {

struct Workload {
  const char* name;
  int32_t inWidth, inHeight, outWidth, outHeight;
};

constexpr Workload kWorkloads[] = {
    {"W1", 1920, 1080, 1280, 720},
    {"W2", 1280, 720, 1920, 1080},
    {"W3", 320, 240, 300, 200},
    {"W4", 3840, 2160, 1920, 1080},
};
constexpr int kWorkloadCount = 4;

// The enlargement the frame timings add: 1080p to 4K.
constexpr Workload kW5 = {"W5", 1920, 1080, 3840, 2160};

// A stretch plan (the only flag that scales the whole frame) and its frames.
// Both frames start on a 64-byte boundary, as a media allocator's buffers
// do, whatever the heap of the platform hands out (8-byte alignment under
// Wine, page alignment for large blocks on Linux).
struct Frames {
  ResizePlan plan;
  uint8_t* in;
  uint8_t* out;
  size_t inBytes, outBytes;

  Frames(const Workload& w, int32_t bytesPerPixel) {
    plan = ComputeResizePlan(w.inWidth, w.inHeight, static_cast<uint16_t>(8 * bytesPerPixel),
                             w.inWidth, w.outWidth, w.outHeight, bytesPerPixel * w.outWidth,
                             kResizeStretch);
    inBytes = static_cast<size_t>(plan.inStride) * static_cast<size_t>(plan.inHeight);
    outBytes = static_cast<size_t>(plan.outStride) * static_cast<size_t>(plan.outHeight);
    in = Aligned(inStorage_, inBytes);
    out = Aligned(outStorage_, outBytes);
    uint32_t seed = 12345u;
    for (size_t k = 0; k < inBytes; ++k) {
      seed = seed * 1664525u + 1013904223u;
      in[k] = static_cast<uint8_t>(seed >> 24);
    }
  }
  Frames(const Frames&) = delete;
  Frames& operator=(const Frames&) = delete;

 private:
  static uint8_t* Aligned(std::vector<uint8_t>& storage, size_t bytes) {
    storage.assign(bytes + 64, 0);
    const uintptr_t address = reinterpret_cast<uintptr_t>(storage.data());
    return storage.data() + ((64 - address % 64) % 64);
  }
  std::vector<uint8_t> inStorage_;
  std::vector<uint8_t> outStorage_;
};

inline double OutputMegapixels(const Workload& w) {
  return static_cast<double>(w.outWidth) * w.outHeight * 1e-6;
}

}  // namespace corvantis::bench
