/*
 * Scales a frame through two GDI+ bitmaps: the input is copied into the locked source, GDI+ draws
 * it onto the target, and the locked target is copied to the output. Create must come before Draw,
 * and Release before another Create, which would otherwise lose the old holders. The BitmapData
 * members start as the description of each bitmap and are refilled by every successful lock.
 */
#include "backends/gdip_backend.h"

#include <uuids.h>

#include <algorithm>
#include <cstring>

namespace corvantis {

using namespace Gdiplus;

PixelFormat GdipPixelFormatOf(const AM_MEDIA_TYPE& type) {
  return type.subtype == MEDIASUBTYPE_RGB24 ? PixelFormat24bppRGB : PixelFormat32bppRGB;
}

namespace {

// Width, Height and PixelFormat are what Lock asks for; GDI+ replaces Stride with its own value
// when it locks.
void Describe(BitmapData& data, int32_t width, int32_t height, int32_t stride,
              PixelFormat format) {
  data.Width = static_cast<UINT>(width);
  data.Height = static_cast<UINT>(height);
  data.Stride = stride;
  data.PixelFormat = format;
}

// Locks the whole bitmap; false (recorded in the holder) when GDI+ refuses
// or describes memory that cannot be copied.
bool Lock(GdipBitmapHolder& holder, UINT mode, BitmapData& data) {
  const Rect whole(0, 0, static_cast<INT>(data.Width), static_cast<INT>(data.Height));
  const GpStatus status =
      DllExports::GdipBitmapLockBits(holder.bitmap(), &whole, mode, data.PixelFormat, &data);
  holder.Record(status);
  if (status != Ok) return false;
  if (!data.Scan0 || data.Stride <= 0) {
    // The lock itself succeeded here, so it is undone before failing; otherwise the bitmap would
    // stay locked and refuse later use.
    holder.Record(DllExports::GdipBitmapUnlockBits(holder.bitmap(), &data));
    return false;
  }
  return true;
}

void Unlock(GdipBitmapHolder& holder, BitmapData& data) {
  holder.Record(DllExports::GdipBitmapUnlockBits(holder.bitmap(), &data));
}

}  // namespace

void GdipBitmaps::Create(const AM_MEDIA_TYPE& input, int32_t inWidth, int32_t inHeight,
                         int32_t inStride, const AM_MEDIA_TYPE& output, int32_t outWidth,
                         int32_t outHeight, int32_t outStride) {
  const PixelFormat sourceFormat = GdipPixelFormatOf(input);
  const PixelFormat targetFormat = GdipPixelFormatOf(output);
  // The holder's operator new can return null, and a holder can also exist with a null image,
  // which is why Draw tests both.
  sourceBitmap = new GdipBitmapHolder(inWidth, inHeight, sourceFormat);
  targetBitmap = new GdipBitmapHolder(outWidth, outHeight, targetFormat);
  Describe(sourceData, inWidth, inHeight, inStride, sourceFormat);
  Describe(targetData, outWidth, outHeight, outStride, targetFormat);
}

void GdipBitmaps::Release() {
  if (sourceBitmap) delete sourceBitmap;
  sourceBitmap = nullptr;
  if (targetBitmap) delete targetBitmap;
  targetBitmap = nullptr;
}

void GdipBitmaps::Draw(const uint8_t* in, int32_t inSize, uint8_t* out, int32_t outSize,
                       int32_t mode, const DrawTarget& target) {
  if (!sourceBitmap || !sourceBitmap->image || !targetBitmap || !targetBitmap->image) return;

  if (!Lock(*sourceBitmap, ImageLockModeWrite, sourceData)) return;
  // A negative input size reads nothing.
  const int64_t bitmapBytes = int64_t{sourceData.Stride} * sourceData.Height;
  const int64_t copied = std::min<int64_t>(bitmapBytes, inSize);
  // This is one block copy with no step per row, so input rows line up only if their pitch equals
  // the stride reported by the lock.
  if (copied > 0) std::memcpy(sourceData.Scan0, in, static_cast<size_t>(copied));
  // GDI+ cannot draw from a bitmap that is still locked, so the source is unlocked first.
  Unlock(*sourceBitmap, sourceData);

  GpGraphics* graphics = nullptr;
  // If no context can be made the drawing is skipped, and the target is still copied out with the
  // pixels it already holds.
  DllExports::GdipGetImageGraphicsContext(targetBitmap->image, &graphics);
  if (graphics) {
    const ResizePlan& p = *target.plan;
    DllExports::GdipSetInterpolationMode(graphics, static_cast<InterpolationMode>(mode));
    DllExports::GdipDrawImageRectRectI(graphics, sourceBitmap->image, p.dstX, p.dstY, p.dstW,
                                       p.dstH, p.srcX, p.srcY, p.srcW, p.srcH, UnitPixel,
                                       nullptr, nullptr, nullptr);
    // Deleting the context ends the drawing on the target before its pixels are locked for
    // reading.
    DllExports::GdipDeleteGraphics(graphics);
  }

  if (!Lock(*targetBitmap, ImageLockModeRead, targetData)) return;
  CopyBitmapToFrame(static_cast<const uint8_t*>(targetData.Scan0), targetData.Stride,
                    static_cast<int32_t>(targetData.Height), out, outSize, target);
  Unlock(*targetBitmap, targetData);
}

}  // namespace corvantis
