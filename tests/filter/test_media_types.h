// Media types for the filter's tests: complete video types with a value in
// every field (so that a field the filter should keep shows when it is
// lost), and a by-value record of a type for before/after comparisons.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <ostream>
#include <vector>

#include "framework/media_type.h"

namespace corvantis::testing {

// MEDIATYPE_Video, FORMAT_VideoInfo, `bitCount` bits (24 or 32 by default
// from the subtype). Frame rate, bit rates, resolution and the rest hold
// arbitrary non-zero values.
CMediaType VideoInfoType(const GUID& subtype, LONG width, LONG height, WORD bitCount = 0);

// The same picture with a VIDEOINFOHEADER2 block whose interlace flags,
// picture aspect ratio and control flags are set.
CMediaType VideoInfo2Type(const GUID& subtype, LONG width, LONG height);

// Everything of a media type, by value: the record's fields (pointers only
// as present / absent, pUnk by identity) and the format block's bytes.
struct TypeRecord {
  GUID majortype, subtype, formattype;
  BOOL fixedSize, temporalCompression;
  ULONG sampleSize;
  IUnknown* unknown;
  bool hasFormat;
  std::vector<BYTE> format;
  bool operator==(const TypeRecord& other) const;
  bool operator!=(const TypeRecord& other) const { return !(*this == other); }
};
TypeRecord RecordOf(const AM_MEDIA_TYPE& type);
void PrintTo(const TypeRecord& record, std::ostream* os);

// The VIDEOINFOHEADER at the start of a record's format bytes (which must
// hold one).
VIDEOINFOHEADER VideoInfoOfRecord(const TypeRecord& record);

}  // namespace corvantis::testing
