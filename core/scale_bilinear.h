// The system's own bilinear scaler (method 11): every destination pixel
// blends the four source pixels around its sample position, neighbours past
// an edge of the input frame coming from the opposite edge.
//
// The scalers read only inside the input frame (inStride x inHeight) and
// write only the destination rectangle, destination row i at output row
// dstY + i, or outHeight - 1 - (dstY + i) when flip is set. They check no
// buffer size (the caller does). A plan with an empty destination, an empty
// input frame, a destination rectangle outside the output rows, or sample
// positions that are not finite or do not fit 32-bit indices writes nothing.
#pragma once

#include <cstdint>

#include "core/resize_plan.h"

namespace corvantis {

// 4 bytes per pixel runs ScaleBilinear32, any other value ScaleBilinear24.
void ScaleBilinear(int32_t bytesPerPixel, const uint8_t* in, uint8_t* out,
                   const ResizePlan& plan, bool flip);

// Three bytes per pixel, each byte weighted with double fractions.
void ScaleBilinear24(const uint8_t* in, uint8_t* out, const ResizePlan& plan, bool flip);

// Four bytes per pixel in 8-bit fixed point, one 16-bit lane per byte.
void ScaleBilinear32(const uint8_t* in, uint8_t* out, const ResizePlan& plan, bool flip);

}  // namespace corvantis
