/*
 * Scales a frame through GDI by way of two DIB sections whose pixels the program can address
 * directly. Create makes the sections and records their geometry; Stretch copies the input into
 * one, blits it into the other and passes the result to CopyBitmapToFrame. Release frees both and
 * zeroes the geometry, after which Stretch returns without drawing.
 */
#include "backends/gdi_backend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/frame_format.h"

namespace corvantis {
namespace {

// A header followed by room for the largest colour table or set of masks GDI
// may read after it, all zero: GDI never reads past what we own.
struct DibInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colors[256];
};

HBITMAP MakeSection(HDC dc, const BITMAPINFOHEADER& header, uint8_t** bits) {
  DibInfo info{};
  info.header = header;
  // The caller's header may declare a larger biSize, but only these fields are copied, so the size
  // must match what info holds.
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biClrUsed = std::min<DWORD>(info.header.biClrUsed, 256);
  void* pixels = nullptr;
  HBITMAP dib = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                 &pixels, nullptr, 0);
  *bits = dib ? static_cast<uint8_t*>(pixels) : nullptr;
  return dib;
}

}  // namespace

// Overwrites both handles, so call Release first if sections already exist.
void GdiBitmaps::Create(const BITMAPINFOHEADER& input, const BITMAPINFOHEADER& output) {
  HDC dc = CreateCompatibleDC(nullptr);
  sourceDib = MakeSection(dc, input, &sourceDibBits);
  targetDib = MakeSection(dc, output, &targetDibBits);
  DeleteDC(dc);
  // Widening biHeight before taking its absolute value keeps INT32_MIN from overflowing; top-down
  // types have a negative height.
  sourceBytes_ = DibStride(input.biBitCount, input.biWidth) * std::llabs(int64_t{input.biHeight});
  targetPitch_ = static_cast<int32_t>(std::min<int64_t>(DibStride(output.biBitCount, output.biWidth), INT32_MAX));
  targetRows_ = static_cast<int32_t>(std::min<int64_t>(std::llabs(int64_t{output.biHeight}), INT32_MAX));
}

void GdiBitmaps::Release() {
  if (sourceDib) DeleteObject(sourceDib);
  if (targetDib) DeleteObject(targetDib);
  sourceDib = targetDib = nullptr;
  sourceDibBits = targetDibBits = nullptr;
  sourceBytes_ = 0;
  targetPitch_ = targetRows_ = 0;
}

void GdiBitmaps::Stretch(const uint8_t* in, int32_t inSize, uint8_t* out, int32_t outSize,
                         bool halftone, const DrawTarget& target) {
  if (!sourceDib || !targetDib || !sourceDibBits || !targetDibBits) return;
  HDC source = CreateCompatibleDC(nullptr);
  HDC destination = CreateCompatibleDC(nullptr);
  // A negative input size reads nothing.
  const int64_t copied = std::min<int64_t>(inSize, sourceBytes_);
  if (copied > 0) std::memcpy(sourceDibBits, in, static_cast<size_t>(copied));
  SelectObject(source, sourceDib);
  SelectObject(destination, targetDib);
  SetStretchBltMode(destination, halftone ? HALFTONE : COLORONCOLOR);
  const ResizePlan& p = *target.plan;
  StretchBlt(destination, p.dstX, p.dstY, p.dstW, p.dstH, source, p.srcX, p.srcY, p.srcW, p.srcH,
             SRCCOPY);
  // GDI may batch drawing calls, so the blit must be finished before the section's memory is read
  // directly.
  GdiFlush();
  // Deleting the DCs also frees the sections to be selected again on the next call.
  DeleteDC(source);
  DeleteDC(destination);
  CopyBitmapToFrame(targetDibBits, targetPitch_, targetRows_, out, outSize, target);
}

}  // namespace corvantis
