/*
 * Builds complete video media types and flattens types into plain records. Both builders share
 * FillHeader, which derives bit depth and image size, and they repeat that size as the type's
 * sample size. RecordOf copies the format bytes, so comparing, printing and VideoInfoOfRecord
 * still work after the type itself is freed.
 */
#include "tests/filter/test_media_types.h"

#include "framework/platform.h"

#include <dvdmedia.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace corvantis::testing {
namespace {

void FillHeader(BITMAPINFOHEADER& h, const GUID& subtype, LONG width, LONG height, WORD bitCount) {
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  // Zero lets the subtype decide, and a subtype other than RGB24 gets 32 bits.
  h.biBitCount = bitCount ? bitCount : (subtype == MEDIASUBTYPE_RGB24 ? 24 : 32);
  h.biCompression = BI_RGB;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits give (120 + 31) / 32 * 4 = 16 bytes. The sum
  // is taken in 64 bits so that a large width does not overflow a LONG.
  const long long stride = (static_cast<long long>(h.biBitCount) * width + 31) / 32 * 4;
  // A top-down picture has a negative height, but its size counts rows: a 16-byte stride with
  // height -3 gives 48.
  h.biSizeImage = static_cast<DWORD>(stride * std::llabs(height));
  h.biXPelsPerMeter = 2835;
  h.biYPelsPerMeter = 2836;
  h.biClrUsed = 0;
  h.biClrImportant = 0;
}

// Only the first 10 of a GUID's 16 bytes are printed, so two that differ in the last six look
// alike in a message.
std::ostream& operator<<(std::ostream& os, const GUID& g) {
  char text[40];
  std::snprintf(text, sizeof text, "%08lX-%04X-%04X-%02X%02X", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1]);
  return os << text;
}

}  // namespace

CMediaType VideoInfoType(const GUID& subtype, LONG width, LONG height, WORD bitCount) {
  CMediaType type(&MEDIATYPE_Video);
  type.SetSubtype(&subtype);
  type.SetFormatType(&FORMAT_VideoInfo);
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (info) {
    info->rcSource = {1, 2, 3, 4};
    info->rcTarget = {5, 6, 7, 8};
    info->dwBitRate = 123456;
    info->dwBitErrorRate = 7;
    info->AvgTimePerFrame = 333667;
    FillHeader(info->bmiHeader, subtype, width, height, bitCount);
    type.SetSampleSize(info->bmiHeader.biSizeImage);
  }
  type.SetTemporalCompression(FALSE);
  return type;
}

CMediaType VideoInfo2Type(const GUID& subtype, LONG width, LONG height) {
  CMediaType type(&MEDIATYPE_Video);
  type.SetSubtype(&subtype);
  type.SetFormatType(&FORMAT_VideoInfo2);
  auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
  if (info) {
    info->rcSource = {1, 2, 3, 4};
    info->rcTarget = {5, 6, 7, 8};
    info->dwBitRate = 123456;
    info->dwBitErrorRate = 7;
    info->AvgTimePerFrame = 333667;
    info->dwInterlaceFlags = AMINTERLACE_IsInterlaced | AMINTERLACE_1FieldPerSample;
    info->dwCopyProtectFlags = 1;
    info->dwPictAspectRatioX = 16;
    info->dwPictAspectRatioY = 9;
    info->dwControlFlags = AMCONTROL_USED | AMCONTROL_PAD_TO_16x9;
    info->dwReserved2 = 0;
    FillHeader(info->bmiHeader, subtype, width, height, 0);
    type.SetSampleSize(info->bmiHeader.biSizeImage);
  }
  type.SetTemporalCompression(FALSE);
  return type;
}

// hasFormat is compared apart from the bytes, since a missing block and an empty one both leave
// format empty.
bool TypeRecord::operator==(const TypeRecord& o) const {
  return majortype == o.majortype && subtype == o.subtype && formattype == o.formattype &&
         fixedSize == o.fixedSize && temporalCompression == o.temporalCompression &&
         sampleSize == o.sampleSize && unknown == o.unknown && hasFormat == o.hasFormat &&
         format == o.format;
}

TypeRecord RecordOf(const AM_MEDIA_TYPE& type) {
  TypeRecord r{type.majortype, type.subtype, type.formattype, type.bFixedSizeSamples,
               type.bTemporalCompression, type.lSampleSize, type.pUnk, type.pbFormat != nullptr, {}};
  if (type.pbFormat) r.format.assign(type.pbFormat, type.pbFormat + type.cbFormat);
  return r;
}

void PrintTo(const TypeRecord& r, std::ostream* os) {
  *os << "{major " << r.majortype << ", sub " << r.subtype << ", format " << r.formattype
      << ", fixed " << r.fixedSize << ", temporal " << r.temporalCompression << ", sampleSize "
      << r.sampleSize << ", pUnk " << r.unknown << ", block " << (r.hasFormat ? "yes" : "no")
      << " of " << r.format.size() << " bytes:";
  for (BYTE b : r.format) *os << ' ' << static_cast<int>(b);
  *os << '}';
}

VIDEOINFOHEADER VideoInfoOfRecord(const TypeRecord& record) {
  VIDEOINFOHEADER info{};
  // A record that is too short gives an all-zero header. The test looks at length alone, so the
  // caller has to pass a FORMAT_VideoInfo record.
  if (record.format.size() >= sizeof info) std::memcpy(&info, record.format.data(), sizeof info);
  return info;
}

}  // namespace corvantis::testing
