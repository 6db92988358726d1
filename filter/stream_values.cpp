// Derives the stream's values from its input type, its output type and the
// settings.
#include "filter/stream_values.h"

#include "core/frame_format.h"
#include "framework/bitmap_header.h"

namespace corvantis {

// Reads each header it is given into a fresh record and changes no filter state, so a callback can
// test the result before storing any of it. Output sizes combine the header's bit count with the
// settings' height.
DerivedStream DeriveStream(const AM_MEDIA_TYPE* input, const AM_MEDIA_TYPE* output,
                           const ScaleSettings& settings) {
  DerivedStream d;
  StreamValues& v = d.values;
  const BITMAPINFOHEADER* in = input ? BitmapHeaderOf(*input) : nullptr;
  const BITMAPINFOHEADER* out = output ? BitmapHeaderOf(*output) : nullptr;
  if (in) {
    v.inWidth = in->biWidth;
    v.inHeight = in->biHeight;
    v.inBitCount = in->biBitCount;
    v.inBiWidth = in->biWidth;
    v.bytesPerPixel = in->biBitCount >> 3;
  }
  if (out) {
    // The output header's bit count wins: see StreamValues::bytesPerPixel.
    v.bytesPerPixel = out->biBitCount >> 3;
    // Multiplied in 64 bits so CheckTransform can test the true size: 24 bits and width 101 give
    // 303 bytes, without padding.
    d.outStride = int64_t{out->biBitCount >> 3} * out->biWidth;
    v.outStride = OutputStride(out->biBitCount, out->biWidth);
    v.flip = out->biHeight < 0;
    d.frameBytes = d.outStride * settings.outHeight;
    d.imageBytes = OutputImageSize(v.bytesPerPixel, settings.outWidth, settings.outHeight);
  }
  return d;
}

int64_t OutputFrameBytes(const StreamValues& stream, const ScaleSettings& settings) {
  return int64_t{stream.outStride} * settings.outHeight;
}

}  // namespace corvantis
