// The BITMAPINFOHEADER inside a video media type's format block: the one
// accessor for the filter and the host alike.
#pragma once

#include <windows.h>
#include <strmif.h>

namespace corvantis {

// The header of a FORMAT_VideoInfo block (at byte 48) or a FORMAT_VideoInfo2
// block (at byte 72). Null when the type has another format, no block, or a
// block shorter than its format type promises.
const BITMAPINFOHEADER* BitmapHeaderOf(const AM_MEDIA_TYPE& type);
BITMAPINFOHEADER* BitmapHeaderOf(AM_MEDIA_TYPE& type);

}  // namespace corvantis
