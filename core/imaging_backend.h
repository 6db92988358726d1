// The platform back-ends (GDI for methods 8 and 9, GDI+ for 0 to 7) as the
// frame transform sees them: resources made at preparation, one draw a frame.
#pragma once

#include <cstdint>

namespace corvantis {

class ImagingBackend {
 public:
  // Releases the GDI+ bitmaps, then the DIB sections, whichever are held.
  virtual void ReleaseBitmaps() = 0;
  virtual void CreateGdipBitmaps() = 0;
  virtual void CreateGdiBitmaps() = 0;
  // Each draw is given both buffers' sizes and must stay inside them; with a
  // resource absent it leaves the output as it is.
  virtual void GdiStretch(const uint8_t* in, uint8_t* out, int32_t inSize,
                          int32_t outSize, bool halftone) = 0;
  virtual void GdipDraw(const uint8_t* in, uint8_t* out, int32_t inSize,
                        int32_t outSize) = 0;

 protected:
  ~ImagingBackend() = default;
};

}  // namespace corvantis
