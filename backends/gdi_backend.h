// Methods 8 and 9: the plan's source rectangle stretched into its destination
// rectangle by GDI's StretchBlt (COLORONCOLOR or HALFTONE), between two DIB
// sections kept from one preparation to the next.
#pragma once

#include <windows.h>

#include <cstdint>

#include "backends/draw_target.h"

namespace corvantis {

class GdiBitmaps {
 public:
  GdiBitmaps() = default;
  ~GdiBitmaps() { Release(); }
  GdiBitmaps(const GdiBitmaps&) = delete;
  GdiBitmaps& operator=(const GdiBitmaps&) = delete;

  // DIB sections from the input type's and the stored output type's headers;
  // a section GDI refuses stays null.
  void Create(const BITMAPINFOHEADER& input, const BITMAPINFOHEADER& output);
  void Release();

  // Copies at most inSize bytes of the input in, stretches, and copies the
  // target out without writing past outSize bytes. Without both sections the
  // output is left as it is.
  void Stretch(const uint8_t* in, int32_t inSize, uint8_t* out, int32_t outSize, bool halftone,
               const DrawTarget& target);

  HBITMAP sourceDib = nullptr;
  HBITMAP targetDib = nullptr;
  uint8_t* sourceDibBits = nullptr;
  uint8_t* targetDibBits = nullptr;

 private:
  // The sections' geometry as made: the source's byte size, the target's
  // row pitch and row count.
  int64_t sourceBytes_ = 0;
  int32_t targetPitch_ = 0;
  int32_t targetRows_ = 0;
};

}  // namespace corvantis
