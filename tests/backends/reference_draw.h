// The test's own drawing of a frame, made directly on GDI+ and GDI without
// the back-ends: bitmaps it creates, fills and reads itself, kept from frame
// to frame as the back-ends keep theirs. The pixels are the platform's; what
// a back-end adds (rectangles, rows, strides, flip) is done here anew.
#pragma once

#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

#include "tests/backends/test_frames.h"

namespace corvantis::testing {

struct Area {
  int32_t x, y, w, h;
};

// Where the output rows go: `stride` bytes apart in a frame of `height`
// rows that starts as `fill` bytes, mirrored when `flip`.
struct OutputFrame {
  int32_t height;
  int32_t stride;
  bool flip;
  uint8_t fill;
};

class ReferenceGdip {
 public:
  ReferenceGdip(int32_t inWidth, int32_t inHeight, Gdiplus::PixelFormat inFormat,
                int32_t outWidth, int32_t outHeight, Gdiplus::PixelFormat outFormat);
  ~ReferenceGdip();
  ReferenceGdip(const ReferenceGdip&) = delete;
  ReferenceGdip& operator=(const ReferenceGdip&) = delete;

  // Puts `input` (rows `inStride` apart, bottom-up, as many rows as it
  // holds) into the source bitmap, draws `src` into `dst` with `mode` and
  // returns the target as an output frame.
  Bytes Draw(const Bytes& input, int32_t inStride, const Area& src, const Area& dst, int mode,
             const OutputFrame& out);

 private:
  Gdiplus::GpBitmap* source_ = nullptr;
  Gdiplus::GpBitmap* target_ = nullptr;
  int32_t inWidth_, inHeight_, outWidth_, outHeight_;
  Gdiplus::PixelFormat inFormat_, outFormat_;
};

class ReferenceGdi {
 public:
  ReferenceGdi(int32_t inWidth, int32_t inHeight, uint16_t inBits, int32_t outWidth,
               int32_t outHeight, uint16_t outBits);
  ~ReferenceGdi();
  ReferenceGdi(const ReferenceGdi&) = delete;
  ReferenceGdi& operator=(const ReferenceGdi&) = delete;

  // Copies `input` into the source section (at most its size), stretches
  // `src` into `dst` in the given mode and returns the target as an output
  // frame.
  Bytes Stretch(const Bytes& input, const Area& src, const Area& dst, int stretchMode,
                const OutputFrame& out);

 private:
  HBITMAP source_ = nullptr;
  HBITMAP target_ = nullptr;
  void* sourceBits_ = nullptr;
  void* targetBits_ = nullptr;
  size_t sourceBytes_;
  int32_t targetPitch_;
  int32_t targetRows_;
};

}  // namespace corvantis::testing
