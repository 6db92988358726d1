/*
 * Draws a frame directly with GDI+ or GDI and returns the pixels as plain bytes. Both classes
 * create a source and a target bitmap once and keep them until destruction. A draw fills the
 * source from the input, lets the platform scale one rectangle into another, then copies the
 * target out through ToOutputFrame. The target is not cleared between draws, so pixels outside the
 * current destination rectangle still show earlier ones. If either bitmap could not be created,
 * its pointer stays null and drawing returns an empty frame.
 */
#include "tests/backends/reference_draw.h"

#include <algorithm>
#include <cstring>

namespace corvantis::testing {

using namespace Gdiplus;

namespace {

// Row k of `rows` rows `pitch` apart lands in output row k (or its mirror),
// each of the smaller of the two pitches.
Bytes ToOutputFrame(const uint8_t* bits, int32_t pitch, int32_t rows, const OutputFrame& out) {
  Bytes frame(static_cast<size_t>(out.stride) * out.height, out.fill);
  // The mirror is taken over the rows copied, not over the frame's height: 3 rows flipped into a
  // frame of 5 land in rows 2, 1 and 0, while rows 3 and 4 keep the fill.
  const int32_t count = std::min(rows, out.height);
  const size_t rowBytes = static_cast<size_t>(std::min(pitch, out.stride));
  for (int32_t k = 0; k < count; ++k) {
    const int32_t row = out.flip ? count - 1 - k : k;
    std::memcpy(&frame[static_cast<size_t>(row) * out.stride], bits + static_cast<size_t>(k) * pitch,
                rowBytes);
  }
  return frame;
}

}  // namespace

ReferenceGdip::ReferenceGdip(int32_t inWidth, int32_t inHeight, PixelFormat inFormat,
                             int32_t outWidth, int32_t outHeight, PixelFormat outFormat)
    : inWidth_(inWidth),
      inHeight_(inHeight),
      outWidth_(outWidth),
      outHeight_(outHeight),
      inFormat_(inFormat),
      outFormat_(outFormat) {
  // With a null pixel pointer GDI+ allocates the pixels itself. GDI+ must be started before this
  // runs and stay so until the destructor is done.
  DllExports::GdipCreateBitmapFromScan0(inWidth, inHeight, 0, inFormat, nullptr, &source_);
  DllExports::GdipCreateBitmapFromScan0(outWidth, outHeight, 0, outFormat, nullptr, &target_);
}

ReferenceGdip::~ReferenceGdip() {
  if (source_) DllExports::GdipDisposeImage(source_);
  if (target_) DllExports::GdipDisposeImage(target_);
}

Bytes ReferenceGdip::Draw(const Bytes& input, int32_t inStride, const Area& src, const Area& dst,
                          int mode, const OutputFrame& out) {
  if (!source_ || !target_) return Bytes();
  BitmapData in{};
  const Rect wholeIn(0, 0, inWidth_, inHeight_);
  if (DllExports::GdipBitmapLockBits(source_, &wholeIn, ImageLockModeWrite, inFormat_, &in) != Ok) {
    return Bytes();
  }
  // An incomplete last row is dropped: 100 bytes at stride 12 give 8 rows. Source rows beyond
  // those are not written.
  const size_t rows = std::min<size_t>(static_cast<size_t>(inHeight_), input.size() / inStride);
  for (size_t y = 0; y < rows; ++y) {
    std::memcpy(static_cast<uint8_t*>(in.Scan0) + y * in.Stride, &input[y * inStride],
                static_cast<size_t>(std::min(inStride, in.Stride)));
  }
  DllExports::GdipBitmapUnlockBits(source_, &in);

  GpGraphics* graphics = nullptr;
  DllExports::GdipGetImageGraphicsContext(target_, &graphics);
  DllExports::GdipSetInterpolationMode(graphics, static_cast<InterpolationMode>(mode));
  DllExports::GdipDrawImageRectRectI(graphics, source_, dst.x, dst.y, dst.w, dst.h, src.x, src.y,
                                     src.w, src.h, UnitPixel, nullptr, nullptr, nullptr);
  DllExports::GdipDeleteGraphics(graphics);

  BitmapData drawn{};
  const Rect wholeOut(0, 0, outWidth_, outHeight_);
  if (DllExports::GdipBitmapLockBits(target_, &wholeOut, ImageLockModeRead, outFormat_, &drawn) !=
      Ok) {
    return Bytes();
  }
  Bytes frame = ToOutputFrame(static_cast<const uint8_t*>(drawn.Scan0), drawn.Stride,
                              static_cast<int32_t>(drawn.Height), out);
  DllExports::GdipBitmapUnlockBits(target_, &drawn);
  return frame;
}

ReferenceGdi::ReferenceGdi(int32_t inWidth, int32_t inHeight, uint16_t inBits, int32_t outWidth,
                           int32_t outHeight, uint16_t outBits)
    : sourceBytes_(static_cast<size_t>(AlignedStride(inBits / 8, inWidth)) * inHeight),
      targetPitch_(AlignedStride(outBits / 8, outWidth)),
      targetRows_(outHeight) {
  BITMAPINFO in{};
  in.bmiHeader = RgbHeader(inWidth, inHeight, inBits);
  BITMAPINFO out{};
  out.bmiHeader = RgbHeader(outWidth, outHeight, outBits);
  // The DC only serves the two calls; the sections outlive it. A positive height makes a section
  // bottom-up, so its first row of bits is the bottom of the picture.
  HDC dc = CreateCompatibleDC(nullptr);
  source_ = CreateDIBSection(dc, &in, DIB_RGB_COLORS, &sourceBits_, nullptr, 0);
  target_ = CreateDIBSection(dc, &out, DIB_RGB_COLORS, &targetBits_, nullptr, 0);
  DeleteDC(dc);
}

ReferenceGdi::~ReferenceGdi() {
  if (source_) DeleteObject(source_);
  if (target_) DeleteObject(target_);
}

Bytes ReferenceGdi::Stretch(const Bytes& input, const Area& src, const Area& dst, int stretchMode,
                            const OutputFrame& out) {
  if (!source_ || !target_) return Bytes();
  std::memcpy(sourceBits_, input.data(), std::min(input.size(), sourceBytes_));
  HDC from = CreateCompatibleDC(nullptr);
  HDC to = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFrom = SelectObject(from, source_);
  HGDIOBJ oldTo = SelectObject(to, target_);
  SetStretchBltMode(to, stretchMode);
  StretchBlt(to, dst.x, dst.y, dst.w, dst.h, from, src.x, src.y, src.w, src.h, SRCCOPY);
  // GDI may batch its calls, so they are flushed before the target's bits are read directly.
  GdiFlush();
  // Puts the old bitmaps back because DeleteObject, called later by the destructor, fails on a
  // bitmap still selected into a DC.
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteDC(from);
  DeleteDC(to);
  return ToOutputFrame(static_cast<const uint8_t*>(targetBits_), targetPitch_, targetRows_, out);
}

}  // namespace corvantis::testing
