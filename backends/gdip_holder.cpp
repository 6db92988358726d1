/*
 * Ties the life of a GDI+ image to its holder, whose destructor disposes it, and keeps failures in
 * lastStatus instead of throwing.
 */
#include "backends/gdip_holder.h"

namespace corvantis {

using namespace Gdiplus;

GdipImageHolder::~GdipImageHolder() { DllExports::GdipDisposeImage(image); }

GdipImageHolder* GdipImageHolder::Clone() {
  GpImage* copy = nullptr;
  Record(DllExports::GdipCloneImage(image, &copy));
  GdipImageHolder* holder = new GdipImageHolder(copy, lastStatus);
  // When the allocation fails no constructor runs and nothing owns the copy, so it is disposed
  // here.
  if (!holder) DllExports::GdipDisposeImage(copy);
  return holder;
}

void* GdipImageHolder::operator new(std::size_t size) noexcept {
  return DllExports::GdipAlloc(size);
}

void GdipImageHolder::operator delete(void* memory) noexcept { DllExports::GdipFree(memory); }

namespace {
GpStatus CreateBitmap(INT width, INT height, PixelFormat format, GpBitmap** bitmap) {
  *bitmap = nullptr;
  // A zero stride with a null pixel pointer makes GDI+ allocate the pixels itself.
  return DllExports::GdipCreateBitmapFromScan0(width, height, 0, format, nullptr, bitmap);
}
}  // namespace

GdipBitmapHolder::GdipBitmapHolder(INT width, INT height, PixelFormat format)
    : GdipImageHolder(nullptr, Ok) {
  GpBitmap* created = nullptr;
  lastStatus = CreateBitmap(width, height, format, &created);
  image = created;
}

}  // namespace corvantis
