// The header inside a video format block, found only where the block is
// long enough for its format type.
#include "framework/bitmap_header.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

namespace corvantis {

const BITMAPINFOHEADER* BitmapHeaderOf(const AM_MEDIA_TYPE& type) {
  if (!type.pbFormat) return nullptr;
  if (type.formattype == FORMAT_VideoInfo) {
    if (type.cbFormat < sizeof(VIDEOINFOHEADER)) return nullptr;
    return &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
  }
  if (type.formattype == FORMAT_VideoInfo2) {
    if (type.cbFormat < sizeof(VIDEOINFOHEADER2)) return nullptr;
    return &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
  }
  return nullptr;
}

BITMAPINFOHEADER* BitmapHeaderOf(AM_MEDIA_TYPE& type) {
  return const_cast<BITMAPINFOHEADER*>(BitmapHeaderOf(static_cast<const AM_MEDIA_TYPE&>(type)));
}

}  // namespace corvantis
