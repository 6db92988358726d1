// How many bytes a pass over a plan touches, so the transform can refuse a
// pass that would leave a sample's buffer (a host may change the output size
// while the pins stay connected, and the buffers are not renegotiated).
#pragma once

#include <cstdint>

#include "core/resize_plan.h"

namespace corvantis {

// Bytes spanned by rowCount rows of rowBytes each, pitch apart: 0 when there
// is nothing to touch, -1 for a negative pitch (no buffer is laid out so),
// INT64_MAX when the span does not fit 64 bits.
int64_t RowsExtent(int32_t pitch, int64_t rowBytes, int32_t rowCount);

// True when the identity copy of the plan reads and writes inside buffers of
// inSize and outSize bytes.
bool CopyFitsBuffers(const ResizePlan& plan, int64_t inSize, int64_t outSize);

// True when a scaler may run over the plan: the whole input frame lies in
// inSize bytes, and every output row it may write (mirrored or not) lies in
// outSize bytes.
bool ScaleFitsBuffers(const ResizePlan& plan, int32_t bytesPerPixel,
                      int64_t inSize, int64_t outSize);

}  // namespace corvantis
