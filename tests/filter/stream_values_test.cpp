// The stream's values as one function reads them out of the input type,
// the output type and the settings: each value from the type that owns it,
// the 64-bit sizes the callbacks test, nothing from a type without a
// header.
#include "filter/stream_values.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "framework/bitmap_header.h"
#include "test_media_types.h"

namespace corvantis {
namespace {

using testing::VideoInfo2Type;
using testing::VideoInfoType;

struct DeriveCase {
  const char* what;
  bool rgb32In;
  LONG inWidth, inHeight;
  bool rgb32Out, info2Out;
  LONG outWidth, outHeight;  // of the output type's header
  int32_t settingsWidth, settingsHeight;
  // Expected.
  int32_t bytesPerPixel, outStride;
  bool flip;
  int64_t frameBytes, imageBytes;
};

constexpr DeriveCase kCases[] = {
    {"defaults of a 320x240 RGB24 stream", false, 320, 240, false, false, 300, 200, 300, 200, 3,
     900, false, 180000, 180000},
    {"output 301 wide", false, 320, 240, false, false, 301, 200, 301, 200, 3, 903, false, 180600,
     182400},
    {"top-down RGB32 output wider than the picture", true, 64, 48, true, false, 40, -30, 32, 30, 4,
     160, true, 4800, 3840},
    {"VIDEOINFOHEADER2 output", true, 64, 48, true, true, 20, 10, 20, 10, 4, 80, false, 800, 800},
    // The output's pixel size wins over the input's (a host stored it).
    {"RGB32 output of an RGB24 input", false, 64, 48, true, false, 20, 10, 20, 10, 4, 80, false,
     800, 800},
};

CMediaType TypeOf(bool rgb32, bool info2, LONG width, LONG height) {
  const GUID& subtype = rgb32 ? MEDIASUBTYPE_RGB32 : MEDIASUBTYPE_RGB24;
  return info2 ? VideoInfo2Type(subtype, width, height) : VideoInfoType(subtype, width, height);
}

TEST(DeriveStream, TakesEachValueFromTheTypeThatOwnsIt) {
  for (const DeriveCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const CMediaType in = TypeOf(c.rgb32In, false, c.inWidth, c.inHeight);
    const CMediaType out = TypeOf(c.rgb32Out, c.info2Out, c.outWidth, c.outHeight);
    ScaleSettings settings;
    settings.outWidth = c.settingsWidth;
    settings.outHeight = c.settingsHeight;

    const DerivedStream both = DeriveStream(&in, &out, settings);
    EXPECT_EQ(both.values.inWidth, c.inWidth);
    EXPECT_EQ(both.values.inHeight, c.inHeight);
    EXPECT_EQ(both.values.inBitCount, c.rgb32In ? 32 : 24);
    EXPECT_EQ(both.values.inBiWidth, c.inWidth);
    EXPECT_EQ(both.values.bytesPerPixel, c.bytesPerPixel);
    EXPECT_EQ(both.values.outStride, c.outStride);
    EXPECT_EQ(both.values.flip, c.flip);
    EXPECT_EQ(both.outStride, c.outStride);
    EXPECT_EQ(both.frameBytes, c.frameBytes);
    EXPECT_EQ(both.imageBytes, c.imageBytes);

    // The input alone gives its own values and its pixel size, nothing of
    // the output; the output alone nothing of the input.
    const DerivedStream input = DeriveStream(&in, nullptr, settings);
    EXPECT_EQ(input.values.inWidth, c.inWidth);
    EXPECT_EQ(input.values.bytesPerPixel, c.rgb32In ? 4 : 3);
    EXPECT_EQ(input.values.outStride, 0);
    EXPECT_FALSE(input.values.flip);
    EXPECT_EQ(input.frameBytes, 0);
    const DerivedStream output = DeriveStream(nullptr, &out, settings);
    EXPECT_EQ(output.values.inWidth, 0);
    EXPECT_EQ(output.values.inBitCount, 0);
    EXPECT_EQ(output.values.bytesPerPixel, c.bytesPerPixel);
    EXPECT_EQ(output.values.outStride, c.outStride);
    EXPECT_EQ(output.frameBytes, c.frameBytes);
  }
}

// A block shorter than its format type promises, another format type, no
// block: no header, so nothing is read and every value stays zero.
TEST(DeriveStream, ReadsNothingOfATypeWithoutAHeader) {
  CMediaType shortBlock = VideoInfoType(MEDIASUBTYPE_RGB24, 320, 240);
  shortBlock.cbFormat = sizeof(VIDEOINFOHEADER) - 1;
  CMediaType otherFormat = VideoInfoType(MEDIASUBTYPE_RGB24, 320, 240);
  otherFormat.formattype = FORMAT_WaveFormatEx;
  CMediaType noBlock(&MEDIATYPE_Video);
  for (const CMediaType* type : {&shortBlock, &otherFormat, &noBlock}) {
    ASSERT_EQ(BitmapHeaderOf(*type), nullptr);
    const DerivedStream d = DeriveStream(type, type, ScaleSettings{});
    EXPECT_EQ(d.values.inWidth, 0);
    EXPECT_EQ(d.values.inHeight, 0);
    EXPECT_EQ(d.values.bytesPerPixel, 0);
    EXPECT_EQ(d.values.outStride, 0);
    EXPECT_FALSE(d.values.flip);
    EXPECT_EQ(d.frameBytes, 0);
    EXPECT_EQ(d.imageBytes, 0);
  }
  shortBlock.cbFormat = sizeof(VIDEOINFOHEADER);  // its own block again, to be freed
}

// The largest output header: its stride and frame stay exact in 64 bits
// where the 32-bit stride wraps, so the callback can refuse it.
TEST(DeriveStream, SizesOfAHostileHeaderDoNotWrap) {
  const CMediaType out = VideoInfoType(MEDIASUBTYPE_RGB32, 0x7FFFFFFF, 2);
  ScaleSettings settings;
  settings.outHeight = 2;
  const DerivedStream d = DeriveStream(nullptr, &out, settings);
  EXPECT_EQ(d.outStride, int64_t{4} * 0x7FFFFFFF);
  EXPECT_EQ(d.frameBytes, int64_t{8} * 0x7FFFFFFF);
  EXPECT_EQ(d.values.outStride, -4);  // the 32-bit value, never used once refused
}

}  // namespace
}  // namespace corvantis
