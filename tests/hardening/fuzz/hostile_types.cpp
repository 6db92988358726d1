/*
 * Turns random draws into media types and single values for the filter's entry points. InputType,
 * OutputType and AnyType first settle a Shape, either close to well formed or drawn by AnyShape,
 * and pass it to Build, which draws the remaining fields, lays out the format block and assigns
 * both to the guarded type. The draws come from the one generator behind random_, so what a seed
 * gives depends on their order and number: adding, dropping or moving one changes the results from
 * there on.
 */
#include "tests/hardening/fuzz/hostile_types.h"

#include "framework/platform.h"

#include <dvdmedia.h>

#include <climits>
#include <cstddef>
#include <cstring>

namespace corvantis::testing {
namespace {

// Room for the longest block the fuzz hands out: a VIDEOINFOHEADER2 with a
// full palette after it, and some.
constexpr size_t kMaxBlock = sizeof(VIDEOINFOHEADER2) + 1100;

const int32_t kEdgeDimensions[] = {
    0,          -1,         1,          2,          3,          4,          5,
    7,          8,          15,         16,         17,         31,         33,
    4095,       4096,       4097,       32767,      32768,      46340,      46341,
    65535,      65536,      65537,      1 << 20,    1 << 24,    0x10000001, 0x20000000,
    0x3FFFFFFF, 0x40000000, 0x7FFFFFFE, 0x7FFFFFFF, INT_MIN,    INT_MIN + 1, -65536,
    -0x7FFFFFFF};

// Pairs around the 32-bit limits of strides, frames and image sizes.
const int32_t kEdgePairs[][2] = {
    {65536, 65536}, {46340, 46340}, {46341, 46341}, {0x7FFFFFFF, 1}, {1, 0x7FFFFFFF},
    {0x20000000, 1}, {0x1FFFFFFF, 1}, {23170, 23170}, {23171, 23171}, {65536, 8192},
    {536870911, 1}, {1, 536870911}, {715827882, 1}, {0x40000000, 2}, {32768, 16384}};

const WORD kBitCounts[] = {0, 1, 2, 4, 8, 15, 16, 24, 24, 32, 32, 48, 64, 255, 0x7FFF, 0xFFFF};

const int32_t kFlags[] = {0, 1, 2, 3, 0, 1, 2, 3, 4, -1, 5, 0x7FFFFFFF, INT_MIN, 1000};

const int32_t kEdgeMethods[] = {-1, 15, 16, 255, -12, 0x7FFFFFFF, INT_MIN, 100};

const DWORD kCompressions[] = {BI_RGB, BI_RGB, BI_RGB, BI_BITFIELDS, BI_RLE8, BI_RLE4,
                               BI_JPEG, BI_PNG, 0x32595559 /* YUY2 */, 0xFFFFFFFF};

bool IsRgb24(const GUID& subtype) { return subtype == MEDIASUBTYPE_RGB24; }

}  // namespace

// One draw picks the band, and the limits are running totals: 55 in 100 small, 15 up to 400, 12
// from the edge table, 8 at zero or below, 5 up to 5000 and 5 anything. A pick of 75 fails the
// first two tests and lands in the table.
int32_t HostileTypes::Dimension() {
  const uint32_t pick = random_.Below(100);
  if (pick < 55) return random_.Between(1, 24);
  if (pick < 70) return random_.Between(25, 400);
  if (pick < 82) return random_.Pick(kEdgeDimensions);
  if (pick < 90) return random_.Between(-24, 0);
  if (pick < 95) return random_.Between(401, 5000);
  return random_.AnyInt32();
}

void HostileTypes::Dimensions(int32_t* width, int32_t* height) {
  if (random_.OneIn(20)) {
    // At 4 bytes a pixel, 23170 squared takes 2147395600 bytes and fits a signed 32-bit size,
    // while 23171 squared takes 2147580964 and does not. A row of 715827882 pixels of 3 bytes is
    // 2147483646 bytes, which fits until it is padded to 2147483648.
    const int32_t(&pair)[2] = kEdgePairs[random_.Below(sizeof kEdgePairs / sizeof kEdgePairs[0])];
    *width = pair[0];
    *height = pair[1];
    return;
  }
  *width = Dimension();
  *height = Dimension();
}

// A subtype other than RGB24 counts as 32 bits here, RGB565 or a random one included. The table
// lists 24 and 32 twice, so the remaining draws can still hit a common depth.
WORD HostileTypes::BitCount(const GUID& subtype) {
  if (random_.Percent(70)) return IsRgb24(subtype) ? 24 : 32;
  if (random_.OneIn(8)) return static_cast<WORD>(random_.Next());
  return random_.Pick(kBitCounts);
}

int32_t HostileTypes::Flag() { return random_.OneIn(10) ? random_.AnyInt32() : random_.Pick(kFlags); }

int32_t HostileTypes::Method() {
  const uint32_t pick = random_.Below(100);
  if (pick < 60) return random_.Between(10, 14);
  if (pick < 85) return random_.Between(0, 9);
  if (pick < 95) return random_.Pick(kEdgeMethods);
  return random_.AnyInt32();
}

GUID HostileTypes::AnyGuid() {
  GUID g;
  g.Data1 = random_.Next();
  g.Data2 = static_cast<WORD>(random_.Next());
  g.Data3 = static_cast<WORD>(random_.Next());
  const uint32_t a = random_.Next(), b = random_.Next();
  std::memcpy(g.Data4, &a, 4);
  std::memcpy(g.Data4 + 4, &b, 4);
  return g;
}

GUID HostileTypes::Subtype() {
  switch (random_.Below(10)) {
    case 0: case 1: case 2: return MEDIASUBTYPE_RGB24;
    case 3: case 4: case 5: return MEDIASUBTYPE_RGB32;
    case 6: return MEDIASUBTYPE_ARGB32;
    case 7: return random_.OneIn(2) ? MEDIASUBTYPE_RGB565 : MEDIASUBTYPE_RGB8;
    case 8: return random_.OneIn(2) ? GUID_NULL : MEDIASUBTYPE_YUY2;
    default: return AnyGuid();
  }
}

GUID HostileTypes::FormatType() {
  switch (random_.Below(10)) {
    case 0: case 1: case 2: case 3: case 4: return FORMAT_VideoInfo;
    case 5: case 6: return FORMAT_VideoInfo2;
    case 7: return GUID_NULL;
    case 8: return random_.OneIn(2) ? FORMAT_WaveFormatEx : FORMAT_None;
    default: return AnyGuid();
  }
}

// The result is signed so that -1 can stand for a null pbFormat. Cases 7 to 19 give the exact
// header, 13 in 20. Case 6 swaps the two headers' lengths: 88 bytes under VideoInfo2 are 24 too
// few, 112 under VideoInfo are 24 more than needed. Format types other than VideoInfo2 are
// measured as VideoInfo.
int64_t HostileTypes::BlockBytes(const GUID& formattype) {
  const int64_t header =
      formattype == FORMAT_VideoInfo2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER);
  switch (random_.Below(20)) {
    case 0: return -1;  // pbFormat null, cbFormat set
    case 1: return 0;
    case 2: return header - 1;
    case 3: return random_.Between(1, static_cast<int32_t>(header) - 1);
    case 4: return header + random_.Between(1, 12);  // bit-field masks
    case 5: return header + random_.Between(13, 1024);  // a palette
    case 6: return formattype == FORMAT_VideoInfo2 ? sizeof(VIDEOINFOHEADER) : sizeof(VIDEOINFOHEADER2);
    default: return header;
  }
}

// BI_RGB is three of the table's ten entries, so it comes up 80 + 20 x 3/10 = 86 times in 100.
DWORD HostileTypes::Compression() { return random_.Percent(80) ? BI_RGB : random_.Pick(kCompressions); }

void HostileTypes::Build(GuardedMediaType& type, const Shape& s) {
  AM_MEDIA_TYPE fields{};
  fields.majortype = s.majortype;
  fields.subtype = s.subtype;
  fields.formattype = s.formattype;
  fields.bFixedSizeSamples = random_.Percent(90) ? TRUE : static_cast<BOOL>(random_.Next());
  fields.bTemporalCompression = random_.Percent(90) ? FALSE : static_cast<BOOL>(random_.Next());
  fields.lSampleSize = random_.OneIn(4) ? random_.Next() : 0;
  fields.pUnk = random_.OneIn(10) ? unknown_ : nullptr;
  if (s.blockBytes < 0) {
    type.AssignWithoutBlock(fields, random_.OneIn(2) ? sizeof(VIDEOINFOHEADER) : random_.Next());
    return;
  }

  // kMaxBlock has to stay above the longest length drawn: BlockBytes gives at most 112 + 1024 =
  // 1136 bytes, against 1212 here. A longer one would be written past the array.
  BYTE block[kMaxBlock];
  const size_t length = static_cast<size_t>(s.blockBytes);
  if (s.junk) {
    // Random words go in four bytes at a time, and the last copy is cut to what is left: at length
    // 87 the step at 84 writes 3 bytes.
    for (size_t i = 0; i < length; i += 4) {
      const uint32_t word = random_.Next();
      std::memcpy(block + i, &word, length - i < 4 ? length - i : 4);
    }
  } else {
    std::memset(block, 0, length);
  }
  // The header goes where the format type has it, as far as the block has
  // room; a block of another format keeps whatever it holds.
  size_t at = 0;
  if (s.formattype == FORMAT_VideoInfo) at = offsetof(VIDEOINFOHEADER, bmiHeader);
  if (s.formattype == FORMAT_VideoInfo2) at = offsetof(VIDEOINFOHEADER2, bmiHeader);
  if (at) {
    BITMAPINFOHEADER header{};
    header.biSize = random_.Percent(95) ? sizeof(BITMAPINFOHEADER) : random_.Next();
    header.biWidth = s.width;
    header.biHeight = s.height;
    header.biPlanes = random_.Percent(95) ? 1 : static_cast<WORD>(random_.Next());
    header.biBitCount = s.bitCount;
    header.biCompression = s.compression;
    // Rows round up to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 is 4 words,
    // so 16 bytes.
    const int64_t stride = (int64_t{s.bitCount} * s.width + 31) / 32 * 4;
    header.biSizeImage = random_.Percent(80) ? static_cast<DWORD>(stride * s.height) : random_.Next();
    header.biXPelsPerMeter = 2835;
    header.biYPelsPerMeter = 2835;
    header.biClrUsed = random_.Percent(90) ? 0 : random_.Next();
    header.biClrImportant = random_.Percent(90) ? 0 : random_.Next();
    // Without this check a block shorter than the offset would make the subtraction wrap to a huge
    // size. With 88 bytes under VideoInfo2 the room is 16, so the copy stops right after
    // biBitCount.
    if (at < length) {
      const size_t room = length - at;
      std::memcpy(block + at, &header, room < sizeof header ? room : sizeof header);
    }
  }
  type.Assign(fields, block, static_cast<ULONG>(length));
}

void HostileTypes::InputType(GuardedMediaType& type) {
  if (!random_.Percent(55)) {
    Build(type, AnyShape(80));
    return;
  }
  // Well formed: what an upstream filter offers.
  Shape s{};
  s.majortype = random_.Percent(95) ? MEDIATYPE_Video : AnyGuid();
  s.subtype = random_.OneIn(2) ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32;
  s.formattype = FORMAT_VideoInfo;
  s.blockBytes = random_.Percent(90) ? sizeof(VIDEOINFOHEADER) : sizeof(VIDEOINFOHEADER) + random_.Between(1, 1024);
  s.width = random_.Percent(85) ? random_.Between(1, 24) : random_.Between(25, 320);
  s.height = random_.Percent(85) ? random_.Between(1, 24) : random_.Between(25, 240);
  s.bitCount = random_.Percent(95) ? (IsRgb24(s.subtype) ? 24 : 32) : BitCount(s.subtype);
  s.compression = BI_RGB;
  s.junk = random_.OneIn(4);
  Build(type, s);
}

void HostileTypes::OutputType(GuardedMediaType& type, int32_t outWidth, int32_t outHeight,
                              const GUID& subtype) {
  Shape s{};
  if (random_.Percent(60)) {
    s.majortype = MEDIATYPE_Video;
    s.subtype = random_.Percent(90) ? subtype : Subtype();
    s.formattype = random_.Percent(80) ? FORMAT_VideoInfo : FORMAT_VideoInfo2;
    s.blockBytes = s.formattype == FORMAT_VideoInfo2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER);
    if (random_.OneIn(10)) s.blockBytes = BlockBytes(s.formattype);
    const uint32_t width = random_.Below(10);
    // Of ten equal draws, 0 to 6 give the width itself, 7 and 8 one from 2 less to 5 more, and 9
    // any Dimension(). For an output width of 5 the middle case gives 3 to 10.
    s.width = width < 7 ? outWidth : width < 9 ? outWidth + random_.Between(-2, 5) : Dimension();
    s.height = random_.OneIn(3) ? -outHeight : outHeight;
    if (random_.OneIn(12)) s.height = Dimension();
    s.bitCount = random_.Percent(90) ? (IsRgb24(s.subtype) ? 24 : 32) : BitCount(s.subtype);
    s.compression = Compression();
    s.junk = random_.OneIn(3);
    Build(type, s);
  } else {
    AnyType(type);
  }
}

void HostileTypes::AnyType(GuardedMediaType& type) { Build(type, AnyShape(85)); }

// The subtype and format type are drawn first, as BitCount and BlockBytes depend on them.
HostileTypes::Shape HostileTypes::AnyShape(uint32_t videoPercent) {
  Shape s{};
  s.majortype = random_.Percent(videoPercent) ? MEDIATYPE_Video : AnyGuid();
  s.subtype = Subtype();
  s.formattype = FormatType();
  s.blockBytes = BlockBytes(s.formattype);
  Dimensions(&s.width, &s.height);
  s.bitCount = BitCount(s.subtype);
  s.compression = Compression();
  s.junk = random_.OneIn(2);
  return s;
}

}  // namespace corvantis::testing
