// The nearest-neighbour scaler (method 10, and every frame under crop): each
// pixel of the plan's destination rectangle takes the value of one source
// pixel, moved as an opaque group of 3 or 4 bytes.
#pragma once

#include <cstdint>

#include "core/resize_plan.h"

namespace corvantis {

// 3 bytes per pixel runs ScaleNearest24, 4 runs ScaleNearest32; any other
// value writes nothing.
void ScaleNearest(int32_t bytesPerPixel, const uint8_t* in, uint8_t* out,
                  const ResizePlan& plan, bool flip);

// Source positions are double running sums, truncated: the column starts at
// srcX on every row and advances by xStep per pixel; the row is srcY + Y,
// where Y starts at 0.0 and advances by yStep per row. Destination row i goes
// to output row dstY + i, or outHeight - 1 - (dstY + i) when flip is set.
// Only the destination rectangle is written. The caller guarantees that the
// plan fits both frames (a plan from ComputeResizePlan does); a plan with
// dstW or dstH of zero or less writes nothing.
void ScaleNearest24(const uint8_t* in, uint8_t* out, const ResizePlan& plan, bool flip);
void ScaleNearest32(const uint8_t* in, uint8_t* out, const ResizePlan& plan, bool flip);

}  // namespace corvantis
