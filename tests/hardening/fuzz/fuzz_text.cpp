/*
 * Turns results, media types and the current case into text for the fuzz's messages. Where reads
 * the case that Step filed through CurrentWhere and adds the seed to rerun with. TypeText gives a
 * short line about a live type, while Describe writes out a recorded one with the bytes of its
 * block.
 */
#include "tests/hardening/fuzz/fuzz_text.h"

#include "framework/platform.h"

#include <dvdmedia.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "tests/hardening/fuzz/fault_report.h"

namespace corvantis::testing {
namespace {

const char* GuidName(const GUID& g) {
  if (g == GUID_NULL) return "null";
  if (g == MEDIATYPE_Video) return "Video";
  if (g == MEDIASUBTYPE_RGB24) return "RGB24";
  if (g == MEDIASUBTYPE_RGB32) return "RGB32";
  if (g == MEDIASUBTYPE_ARGB32) return "ARGB32";
  if (g == FORMAT_VideoInfo) return "VideoInfo";
  if (g == FORMAT_VideoInfo2) return "VideoInfo2";
  return "other";
}

}  // namespace

// Eight hex digits, zero-filled: S_FALSE prints as 0x00000001 and E_POINTER as 0x80004003.
void PrintTo(const Hr& hr, std::ostream* os) {
  *os << "0x" << std::hex << std::setw(8) << std::setfill('0') << static_cast<unsigned long>(hr.value)
      << std::dec;
}

std::string Where() {
  const FuzzWhere& w = CurrentWhere();
  std::ostringstream text;
  text << "\n  seed " << w.seed << ", iteration " << w.iteration << ", " << w.action << ": " << w.detail
       << "\n  (rerun with CORVANTIS_SEED=" << w.seed << ")";
  return text.str();
}

std::string TypeText(const AM_MEDIA_TYPE* type) {
  if (!type) return "null";
  char text[200];
  int length = std::snprintf(text, sizeof text, "{%s/%s/%s cb %lu%s", GuidName(type->majortype),
                             GuidName(type->subtype), GuidName(type->formattype),
                             static_cast<unsigned long>(type->cbFormat),
                             type->pbFormat ? "" : " no block");
  // 0 means there is no header to read; it cannot be a real offset, because bmiHeader is not the
  // first member of either structure. The size tests keep the read inside the length the type
  // claims.
  size_t at = 0;
  if (type->formattype == FORMAT_VideoInfo && type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
    at = offsetof(VIDEOINFOHEADER, bmiHeader);
  } else if (type->formattype == FORMAT_VideoInfo2 && type->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    at = offsetof(VIDEOINFOHEADER2, bmiHeader);
  }
  // snprintf returns the length it wanted, which can exceed the buffer, so it is tested before it
  // serves as an offset.
  if (at && type->pbFormat && length > 0 && static_cast<size_t>(length) < sizeof text) {
    BITMAPINFOHEADER h;
    // Copied out because the block need not be aligned for the structure.
    std::memcpy(&h, type->pbFormat + at, sizeof h);
    length += std::snprintf(text + length, sizeof text - length, " %ld x %ld x %u bits, comp 0x%lx",
                            static_cast<long>(h.biWidth), static_cast<long>(h.biHeight),
                            static_cast<unsigned>(h.biBitCount),
                            static_cast<unsigned long>(h.biCompression));
  }
  return std::string(text) + "}";
}

void Describe(const TypeRecord& t, std::ostream& text) {
  text << "{" << GuidName(t.majortype) << "/" << GuidName(t.subtype) << "/" << GuidName(t.formattype)
       << " fixed " << t.fixedSize << " temporal " << t.temporalCompression << " sampleSize "
       << t.sampleSize << " pUnk " << t.unknown << " block ";
  if (!t.hasFormat) {
    text << "none}";
    return;
  }
  text << t.format.size() << " bytes:";
  const size_t shown = std::min<size_t>(t.format.size(), 112);
  // int makes each byte print as a decimal number, not a character. A block of 200 bytes shows 112
  // of them and then " ...".
  for (size_t i = 0; i < shown; ++i) text << ' ' << int{t.format[i]};
  text << (shown < t.format.size() ? " ...}" : "}");
}

}  // namespace corvantis::testing
