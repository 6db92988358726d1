// What a back-end draw reads from the filter besides the two frames.
#pragma once

#include <cstdint>

#include "core/resize_plan.h"

namespace corvantis {

// The output frame's height and pitch are the plan's (outHeight,
// outStride): a preparation makes the plan for the frames it writes.
struct DrawTarget {
  const ResizePlan* plan;
  bool flip;  // write the rows mirrored (top-down output)
};

// Copies `rows` rows of a rendered bitmap (pitch `bitmapPitch`) into the output
// frame, each of the smaller of the two pitches, when they all fit in
// `outSize` bytes. Nothing is written otherwise.
void CopyBitmapToFrame(const uint8_t* bits, int32_t bitmapPitch, int32_t rows, uint8_t* out,
                       int32_t outSize, const DrawTarget& target);

}  // namespace corvantis
