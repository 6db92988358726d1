// Methods 8 and 9: every frame equals the test's own StretchBlt between DIB
// sections of the same rectangles in the same stretch mode; rows, strides,
// flip and buffer bounds; what is left when a section is missing.
#include <gtest/gtest.h>

#include "framework/platform.h"

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "backends/gdi_backend.h"
#include "tests/backends/backend_setup.h"
#include "tests/backends/platform_calls.h"
#include "tests/backends/reference_draw.h"
#include "tests/backends/test_frames.h"

namespace corvantis::testing {
namespace {

constexpr uint8_t kFill = 0xc3;  // what an output buffer holds before a stretch
constexpr int32_t kWhole = INT32_MIN;

void Create(GdiBitmaps& bitmaps, const BackendSetup& s) {
  bitmaps.Create(s.InputHeader(), s.OutputHeader());
}

// One stretch between guarded buffers of exactly the sizes passed (by
// default the input's and the frame's); the output starts as kFill. A
// negative size is passed as it is, with an empty buffer.
Bytes Stretch(GdiBitmaps& bitmaps, const BackendSetup& s, const Bytes& input, bool halftone,
              int32_t inSize = kWhole, int32_t outSize = kWhole) {
  if (inSize == kWhole) inSize = static_cast<int32_t>(input.size());
  if (outSize == kWhole) outSize = s.outBytes();
  GuardedBuffer in(std::max(inSize, 0), 0);
  in.Write(input);
  GuardedBuffer out(std::max(outSize, 0), kFill);
  bitmaps.Stretch(in.data(), inSize, out.data(), outSize, halftone, s.Target());
  EXPECT_TRUE(out.FrontIntact()) << "written in front of the output frame";
  return out.Read();
}

int ModeOf(bool halftone) { return halftone ? HALFTONE : COLORONCOLOR; }

// 12x10 into 7x5: the small stream of the single-case tests.
const StreamShape& kStretchDown = kBackendShapes[0];

class GdiStretchTest : public ::testing::TestWithParam<BackendCase> {};

// Two frames in a row through the same sections, as a stream runs them.
TEST_P(GdiStretchTest, BothModesEqualTheDirectStretchOfTheSameRectangles) {
  const BackendSetup s(GetParam().shape, GetParam().bytesPerPixel, GetParam().flip);
  SCOPED_TRACE(::testing::Message() << s);
  for (bool halftone : {false, true}) {
    SCOPED_TRACE(halftone ? "HALFTONE" : "COLORONCOLOR");
    GdiBitmaps bitmaps;
    Create(bitmaps, s);
    ReferenceGdi reference(s.shape().inWidth, s.shape().inHeight, s.bitCount(),
                           s.shape().outWidth, s.shape().outHeight, s.bitCount());
    for (uint32_t frame = 1; frame <= 2; ++frame) {
      const Bytes input = NoisePicture(s.inBytes(), frame * 10 + halftone);
      const Bytes expected = reference.Stretch(input, s.SourceArea(), s.DestinationArea(),
                                               ModeOf(halftone), s.Frame(kFill));
      ASSERT_EQ(expected.size(), static_cast<size_t>(s.outBytes()));
      const Bytes actual = Stretch(bitmaps, s, input, halftone);
      EXPECT_EQ(actual, expected) << "frame " << frame << ", "
                                  << FirstDifference(actual, expected, s.outStride());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, GdiStretchTest, ::testing::ValuesIn(AllBackendCases()),
                         BackendCaseName);

// The sections have the headers' sizes and bit counts, and the pixel
// pointers are the sections' own memory.
TEST(GdiBitmapsTest, CreateMakesSectionsFromTheHeaders) {
  struct Case {
    const char* name;
    BITMAPINFOHEADER input, output;
  };
  const Case cases[] = {
      {"24-bit", RgbHeader(13, 6, 24), RgbHeader(7, 3, 24)},
      {"32-bit", RgbHeader(13, 6, 32), RgbHeader(301, 2, 32)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GdiBitmaps bitmaps;
    bitmaps.Create(c.input, c.output);
    struct Expected {
      HBITMAP dib;
      uint8_t* bits;
      const BITMAPINFOHEADER& header;
    };
    const Expected expected[] = {{bitmaps.sourceDib, bitmaps.sourceDibBits, c.input},
                                 {bitmaps.targetDib, bitmaps.targetDibBits, c.output}};
    for (const Expected& e : expected) {
      ASSERT_NE(e.dib, nullptr);
      DIBSECTION section{};
      ASSERT_EQ(GetObjectW(e.dib, sizeof section, &section), static_cast<int>(sizeof section));
      EXPECT_EQ(section.dsBm.bmBits, e.bits);
      EXPECT_EQ(section.dsBmih.biWidth, e.header.biWidth);
      EXPECT_EQ(section.dsBmih.biHeight, e.header.biHeight);
      EXPECT_EQ(section.dsBmih.biBitCount, e.header.biBitCount);
      EXPECT_EQ(section.dsBmih.biCompression, static_cast<DWORD>(BI_RGB));
      EXPECT_EQ(section.dsBm.bmWidthBytes, AlignedStride(e.header.biBitCount / 8, e.header.biWidth));
    }
    const HBITMAP source = bitmaps.sourceDib;
    const HBITMAP target = bitmaps.targetDib;
    bitmaps.Release();
    EXPECT_EQ(bitmaps.sourceDib, nullptr);
    EXPECT_EQ(bitmaps.targetDib, nullptr);
    EXPECT_EQ(bitmaps.sourceDibBits, nullptr);
    EXPECT_EQ(bitmaps.targetDibBits, nullptr);
    EXPECT_EQ(GetObjectType(source), 0u) << "source section still alive";
    EXPECT_EQ(GetObjectType(target), 0u) << "target section still alive";
  }
}

// With the flip each output row is the row the unflipped frame has at the
// mirrored position: a top-down output shows the picture upright.
TEST(GdiBitmapsTest, FlipMirrorsTheRowsOfTheFrame) {
  for (int32_t bpp : {3, 4}) {
    const BackendSetup straight(kStretchDown, bpp, false);
    const BackendSetup flipped(kStretchDown, bpp, true);
    const Bytes input = NoisePicture(straight.inBytes(), 5);
    GdiBitmaps a, b;
    Create(a, straight);
    Create(b, flipped);
    const Bytes upright = Stretch(a, straight, input, true);
    const Bytes mirrored = Stretch(b, flipped, input, true);
    const int32_t stride = straight.outStride();
    const int32_t rows = straight.shape().outHeight;
    for (int32_t row = 0; row < rows; ++row) {
      EXPECT_TRUE(std::equal(&mirrored[row * stride], &mirrored[row * stride] + stride,
                             &upright[(rows - 1 - row) * stride]))
          << bpp << " bytes per pixel, row " << row;
    }
  }
}

// A 24-bit target 301 pixels wide: the section's rows lie 904 bytes apart,
// the output frame's 903. Each row gets its 903 bytes and the last byte
// written is the frame's last; the guard page after it faults otherwise.
TEST(GdiBitmapsTest, RowsLongerThanTheOutputStrideAreCutToIt) {
  const StreamShape shape{"301 wide", 40, 6, 301, 3, kResizeStretch};
  for (bool flip : {false, true}) {
    const BackendSetup s(shape, 3, flip);
    ASSERT_EQ(s.outStride(), 903);
    GdiBitmaps bitmaps;
    Create(bitmaps, s);
    DIBSECTION section{};
    ASSERT_NE(GetObjectW(bitmaps.targetDib, sizeof section, &section), 0);
    EXPECT_EQ(section.dsBm.bmWidthBytes, 904);
    ReferenceGdi reference(40, 6, 24, 301, 3, 24);
    const Bytes input = NoisePicture(s.inBytes(), 3);
    const Bytes expected = reference.Stretch(input, s.SourceArea(), s.DestinationArea(),
                                             HALFTONE, s.Frame(kFill));
    const Bytes actual = Stretch(bitmaps, s, input, true);
    EXPECT_EQ(actual, expected) << (flip ? "flipped, " : "") << FirstDifference(actual, expected, 903);
  }
}

// An output type wider than the picture (its biWidth 10, the output width
// 7): each row gets the section's row and keeps the rest of its bytes.
TEST(GdiBitmapsTest, RowsShorterThanTheOutputStrideLeaveTheRestOfTheRow) {
  for (int32_t bpp : {3, 4}) {
    for (bool flip : {false, true}) {
      const BackendSetup s(kStretchDown, bpp, flip, bpp * 10);
      GdiBitmaps bitmaps;
      Create(bitmaps, s);
      ReferenceGdi reference(12, 10, s.bitCount(), 7, 5, s.bitCount());
      const Bytes input = NoisePicture(s.inBytes(), 12);
      const Bytes expected = reference.Stretch(input, s.SourceArea(), s.DestinationArea(),
                                               HALFTONE, s.Frame(kFill));
      const Bytes actual = Stretch(bitmaps, s, input, true);
      EXPECT_EQ(actual, expected) << bpp << (flip ? " flipped, " : ", ")
                                  << FirstDifference(actual, expected, s.outStride());
    }
  }
}

// 320x240 into 300x200 without letterbox: the plan's source rows 13 to 225
// count from the top of the picture under StretchBlt, so the top 13 picture
// rows (buffer rows 227-239) and the bottom 14 (buffer rows 0-13) are left
// out. COLORONCOLOR copies whole source rows, so each output row names its
// source.
TEST(GdiBitmapsTest, NoLetterboxLeavesOutTheTop13AndTheBottom14PictureRows) {
  const BackendSetup s({"320x240 no letterbox", 320, 240, 300, 200,
                        kResizePreserveAspectRatioNoLetterbox},
                       3, false);
  ASSERT_EQ(s.plan().srcY, 13);
  ASSERT_EQ(s.plan().srcH, 213);
  GdiBitmaps bitmaps;
  Create(bitmaps, s);
  const Bytes out = Stretch(bitmaps, s, StripedPicture(320, 240, 3), false);
  const std::set<int32_t> sources = SourceRowsOf(out, 300, 200, s.outStride());
  ASSERT_FALSE(sources.empty());
  EXPECT_GE(*sources.begin(), 14);
  EXPECT_EQ(*sources.rbegin(), 226);
}

// The input sample may hold less than the source section, more, or claim a
// size of its own: nothing is read past what it holds (the page after it
// faults), at most the section's size is copied, and the section's rest
// stays as it was (zero in a new section).
TEST(GdiBitmapsTest, ReadsNoMoreOfTheInputThanItHoldsNorMoreThanTheSection) {
  const BackendSetup s(kStretchDown, 3, false);
  struct Case {
    const char* name;
    int32_t inSize;
  };
  const Case cases[] = {
      {"one byte short", s.inBytes() - 1}, {"half", s.inBytes() / 2},
      {"empty", 0},                        {"larger than the section", s.inBytes() + 65536},
      {"negative size", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes input = NoisePicture(c.inSize > 0 ? c.inSize : 0, 8);
    Bytes seen(input.begin(), input.begin() + std::min<size_t>(input.size(), s.inBytes()));
    seen.resize(s.inBytes(), 0);
    GdiBitmaps bitmaps;
    Create(bitmaps, s);
    ReferenceGdi reference(12, 10, 24, 7, 5, 24);
    const Bytes expected = reference.Stretch(seen, s.SourceArea(), s.DestinationArea(), HALFTONE,
                                             s.Frame(kFill));
    const Bytes actual = Stretch(bitmaps, s, input, true, c.inSize);
    EXPECT_EQ(actual, expected) << FirstDifference(actual, expected, s.outStride());
  }
}

// An output sample smaller than the frame gets nothing at all.
TEST(GdiBitmapsTest, WritesNothingIntoAnOutputSmallerThanTheFrame) {
  for (int32_t bpp : {3, 4}) {
    for (bool flip : {false, true}) {
      const BackendSetup s(kStretchDown, bpp, flip);
      GdiBitmaps bitmaps;
      Create(bitmaps, s);
      for (int32_t outSize : {s.outBytes() - 1, 1, 0}) {
        const Bytes out = Stretch(bitmaps, s, NoisePicture(s.inBytes(), 2), false, kWhole, outSize);
        EXPECT_EQ(out, Bytes(outSize, kFill)) << bpp << (flip ? " flipped " : " ") << outSize;
      }
    }
  }
}

// A section GDI refused stays null, and the stretch then touches nothing,
// neither GDI nor the output; the one that was made is still released.
TEST(GdiBitmapsTest, WithoutBothSectionsTheStretchLeavesTheFrameAlone) {
  ASSERT_TRUE(PlatformCallsInstalled());
  const BackendSetup s(kStretchDown, 3, false);
  for (int refused : {0, 1}) {
    SCOPED_TRACE(refused == 0 ? "source refused" : "target refused");
    GdiBitmaps bitmaps;
    CallRecording recording;
    recording.Fail(PlatformCall::CreateDIBSection, refused);
    Create(bitmaps, s);
    EXPECT_EQ(bitmaps.sourceDib == nullptr, refused == 0);
    EXPECT_EQ(bitmaps.sourceDibBits == nullptr, refused == 0);
    EXPECT_EQ(bitmaps.targetDib == nullptr, refused == 1);
    EXPECT_EQ(bitmaps.targetDibBits == nullptr, refused == 1);
    recording.Clear();
    for (bool halftone : {false, true}) {
      EXPECT_EQ(Stretch(bitmaps, s, NoisePicture(s.inBytes(), 1), halftone),
                Bytes(s.outBytes(), kFill));
    }
    EXPECT_EQ(recording.Calls(), std::vector<std::string>());
    bitmaps.Release();
    // The one section made is dib1 either way.
    EXPECT_EQ(recording.Calls(), std::vector<std::string>{"DeleteObject(dib1)"});
  }
}

}  // namespace
}  // namespace corvantis::testing
