// Methods 0 to 7: the plan's source rectangle drawn into its destination
// rectangle by GDI+, with the method code as the interpolation mode, between
// two GDI+ bitmaps kept from one preparation to the next. The host starts
// GDI+; this back-end never does.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <gdiplus.h>

#include "backends/draw_target.h"
#include "backends/gdip_holder.h"

namespace corvantis {

// PixelFormat24bppRGB for MEDIASUBTYPE_RGB24, PixelFormat32bppRGB otherwise.
Gdiplus::PixelFormat GdipPixelFormatOf(const AM_MEDIA_TYPE& type);

class GdipBitmaps {
 public:
  GdipBitmaps() = default;
  ~GdipBitmaps() { Release(); }
  GdipBitmaps(const GdipBitmaps&) = delete;
  GdipBitmaps& operator=(const GdipBitmaps&) = delete;

  // A source bitmap in the input's size and format and a target bitmap in the
  // output's; either is null when it could not be made.
  void Create(const AM_MEDIA_TYPE& input, int32_t inWidth, int32_t inHeight, int32_t inStride,
              const AM_MEDIA_TYPE& output, int32_t outWidth, int32_t outHeight,
              int32_t outStride);
  void Release();

  // Copies the input in, draws with `mode`, copies the target out. Reads at
  // most inSize bytes and writes at most outSize; without both bitmaps, or
  // after a failed lock, the output is left as it is.
  void Draw(const uint8_t* in, int32_t inSize, uint8_t* out, int32_t outSize, int32_t mode,
            const DrawTarget& target);

  GdipBitmapHolder* sourceBitmap = nullptr;
  GdipBitmapHolder* targetBitmap = nullptr;
  Gdiplus::BitmapData sourceData{};
  Gdiplus::BitmapData targetData{};
};

}  // namespace corvantis
