// Media types of the RGB frames the tests push: VIDEOINFOHEADER, bottom-up
// unless the height is negative, rows padded to four bytes.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <amvideo.h>

#include "framework/media_type.h"

namespace corvantis::testing {

// MEDIATYPE_Video / `subtype` (RGB24 or RGB32) / FORMAT_VideoInfo.
CMediaType MakeRgbType(const GUID& subtype, LONG width, LONG height,
                       REFERENCE_TIME timePerFrame = 400000);

// Bytes of one frame of `type` (biSizeImage), 0 if it has no video header.
LONG FrameBytes(const AM_MEDIA_TYPE& type);

// The VIDEOINFOHEADER of `type`, or null when it has none of that size.
const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE& type);

}  // namespace corvantis::testing
