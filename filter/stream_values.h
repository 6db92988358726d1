// The one reading of the stream's values out of its media types and the
// settings; each negotiation callback takes from it the values it records.
#pragma once

#include <cstdint>

#include "core/frame_transform.h"
#include "framework/platform.h"

namespace corvantis {

// What the two types and the settings say about the stream's frames.
struct DerivedStream {
  // From the input type: inWidth, inHeight, inBitCount, inBiWidth. From the
  // output type: outStride, flip. bytesPerPixel: see StreamValues.
  StreamValues values;
  int64_t outStride = 0;    // before it is narrowed to the 32 bits of values.outStride
  int64_t frameBytes = 0;   // one output frame: outStride * the output height
  int64_t imageBytes = 0;   // the declared image size (OutputImageSize of the settings' size)
};

// Either type may be null, or carry no video header (BitmapHeaderOf): its
// values are then zero and false. The values of a header are taken as they
// stand; the callbacks test them first.
DerivedStream DeriveStream(const AM_MEDIA_TYPE* input, const AM_MEDIA_TYPE* output,
                           const ScaleSettings& settings);

// The output frame the allocator is asked for: the recorded output stride
// times the output height, in 64 bits.
int64_t OutputFrameBytes(const StreamValues& stream, const ScaleSettings& settings);

}  // namespace corvantis
