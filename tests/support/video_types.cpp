/*
 * Builds uncompressed RGB video types and reads their headers back; FrameBytes relies on
 * VideoInfoOf to reject a type whose format block is absent, too short or of another kind.
 */
#include "tests/support/video_types.h"

#include <uuids.h>

#include <cstdlib>

namespace corvantis::testing {

CMediaType MakeRgbType(const GUID& subtype, LONG width, LONG height, REFERENCE_TIME timePerFrame) {
  CMediaType type(&MEDIATYPE_Video);
  type.SetSubtype(&subtype);
  type.SetFormatType(&FORMAT_VideoInfo);
  const WORD bits = subtype == MEDIASUBTYPE_RGB24 ? 24 : 32;
  // Rounds the row up to a multiple of four: 5 pixels of RGB24 are 15 bytes, and (15 + 3) & ~3 =
  // 16. With height -3 the frame is 16 * 3 = 48 bytes.
  const LONG stride = (width * (bits / 8) + 3) & ~3;
  const LONG bytes = stride * std::labs(height);
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (info) {
    info->rcSource = {0, 0, width, std::labs(height)};
    info->rcTarget = info->rcSource;
    info->AvgTimePerFrame = timePerFrame;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    // Keeps its sign, which carries the orientation; the rectangles and byte counts use the
    // magnitude.
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = bits;
    info->bmiHeader.biCompression = BI_RGB;
    info->bmiHeader.biSizeImage = static_cast<DWORD>(bytes);
  }
  type.SetSampleSize(static_cast<ULONG>(bytes));
  type.SetTemporalCompression(FALSE);
  return type;
}

const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE& type) {
  if (type.formattype != FORMAT_VideoInfo || !type.pbFormat ||
      type.cbFormat < sizeof(VIDEOINFOHEADER)) {
    return nullptr;
  }
  return reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
}

LONG FrameBytes(const AM_MEDIA_TYPE& type) {
  const VIDEOINFOHEADER* info = VideoInfoOf(type);
  return info ? static_cast<LONG>(info->bmiHeader.biSizeImage) : 0;
}

}  // namespace corvantis::testing
