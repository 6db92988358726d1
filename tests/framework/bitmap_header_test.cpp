/*
 * Parameterised test of BitmapHeaderOf: each row describes a media type's format block, and the
 * lookup must give the BITMAPINFOHEADER inside it, or null when the format type or the block
 * length rules one out.
 */
#include "framework/bitmap_header.h"

#include <gtest/gtest.h>

#include <dvdmedia.h>
#include "framework/platform.h"

#include <vector>

namespace corvantis {
namespace {

struct HeaderCase {
  const char* name;
  const GUID* formattype;
  size_t blockSize;  // bytes of the format block, 0 for none
  ptrdiff_t offset;  // where the header is, or -1 for no header
};

// The offset 48 is two RECTs (32 bytes), two DWORDs (8) and the 8-byte frame time;
// VIDEOINFOHEADER2 puts six more DWORDs before the header, giving 72.
const HeaderCase kCases[] = {
    {"VideoInfo", &FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), 48},
    {"VideoInfoWithPalette", &FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER) + 1024, 48},
    {"VideoInfo2", &FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2), 72},
    {"VideoInfoShort", &FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER) - 1, -1},
    {"VideoInfo2AsLongAsVideoInfo", &FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER), -1},
    {"NoBlock", &FORMAT_VideoInfo, 0, -1},
    {"WaveFormat", &FORMAT_WaveFormatEx, sizeof(VIDEOINFOHEADER2), -1},
};

class BitmapHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(BitmapHeader, IsFoundOnlyInsideABlockThatHoldsIt) {
  const HeaderCase c = GetParam();
  std::vector<BYTE> block(c.blockSize);
  AM_MEDIA_TYPE type{};
  type.formattype = *c.formattype;
  type.cbFormat = ULONG(c.blockSize);
  // data() of an empty vector need not be null, so the case without a block sets null itself.
  type.pbFormat = block.empty() ? nullptr : block.data();
  const BITMAPINFOHEADER* header = BitmapHeaderOf(static_cast<const AM_MEDIA_TYPE&>(type));
  if (c.offset < 0) {
    EXPECT_EQ(header, nullptr);
  } else {
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(reinterpret_cast<const BYTE*>(header) - block.data(), c.offset);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, BitmapHeader, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvantis
