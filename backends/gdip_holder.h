// Owners of one GDI+ image. Holders live in GDI+'s own heap (GdipAlloc and
// GdipFree), so a holder made by one filter can be freed wherever GDI+ is.
#pragma once

#include <windows.h>
#include <gdiplus.h>

#include <cstddef>

namespace corvantis {

class GdipImageHolder {
 public:
  // Takes ownership of `image` (may be null); `status` is what made it.
  GdipImageHolder(Gdiplus::GpImage* image, Gdiplus::GpStatus status)
      : image(image), lastStatus(status) {}
  // Disposes the image (null included).
  virtual ~GdipImageHolder();

  GdipImageHolder(const GdipImageHolder&) = delete;
  GdipImageHolder& operator=(const GdipImageHolder&) = delete;

  // An independent copy of the image in a new holder, or null for lack of
  // memory. A failed copy is recorded in this holder's lastStatus.
  virtual GdipImageHolder* Clone();

  // Records the status of an operation on this holder unless it is Ok.
  void Record(Gdiplus::GpStatus status) {
    if (status != Gdiplus::Ok) lastStatus = status;
  }

  // Null on failure, so that `new` then constructs nothing.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* memory) noexcept;

  Gdiplus::GpImage* image;
  // The creation status (Ok included), then every later status but Ok.
  Gdiplus::GpStatus lastStatus;
};

// A bitmap of the given size and pixel format whose pixel memory GDI+ owns.
class GdipBitmapHolder final : public GdipImageHolder {
 public:
  GdipBitmapHolder(INT width, INT height, Gdiplus::PixelFormat format);
  ~GdipBitmapHolder() override = default;

  Gdiplus::GpBitmap* bitmap() const { return static_cast<Gdiplus::GpBitmap*>(image); }
};

}  // namespace corvantis
