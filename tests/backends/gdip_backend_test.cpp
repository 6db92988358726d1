// Methods 0 to 7: every frame equals the test's own GDI+ drawing of the same
// rectangles in the same interpolation mode; rows, strides, flip and buffer
// bounds; what is left when a resource or a lock is missing.
#include <gtest/gtest.h>

#include "framework/platform.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backends/gdip_backend.h"
#include "tests/backends/backend_setup.h"
#include "tests/backends/gdiplus_session.h"
#include "tests/backends/platform_calls.h"
#include "tests/backends/reference_draw.h"
#include "tests/backends/test_frames.h"
#include "tests/support/video_types.h"

namespace corvantis::testing {
namespace {

using namespace Gdiplus;

constexpr uint8_t kFill = 0xc3;  // what an output buffer holds before a draw

void Create(GdipBitmaps& bitmaps, const BackendSetup& s) {
  bitmaps.Create(s.InputType(), s.shape().inWidth, s.shape().inHeight, s.inStride(),
                 s.OutputType(), s.shape().outWidth, s.shape().outHeight, s.outStride());
}

// One draw between guarded buffers of exactly the sizes passed (by default
// the input's and the frame's); the output starts as kFill. A negative
// size is passed as it is, with an empty buffer.
constexpr int32_t kWhole = INT32_MIN;

Bytes Draw(GdipBitmaps& bitmaps, const BackendSetup& s, const Bytes& input, int mode,
           int32_t inSize = kWhole, int32_t outSize = kWhole) {
  if (inSize == kWhole) inSize = static_cast<int32_t>(input.size());
  if (outSize == kWhole) outSize = s.outBytes();
  GuardedBuffer in(std::max(inSize, 0), 0);
  in.Write(input);
  GuardedBuffer out(std::max(outSize, 0), kFill);
  bitmaps.Draw(in.data(), inSize, out.data(), outSize, mode, s.Target());
  EXPECT_TRUE(out.FrontIntact()) << "written in front of the output frame";
  return out.Read();
}

// 12x10 into 7x5: the small stream of the single-case tests.
const StreamShape& kStretchDown = kBackendShapes[0];

class GdipDrawTest : public ::testing::TestWithParam<BackendCase> {};

// Two frames in a row through the same bitmaps, as a stream runs them.
TEST_P(GdipDrawTest, EveryModeEqualsTheDirectDrawOfTheSameRectangles) {
  const BackendSetup s(GetParam().shape, GetParam().bytesPerPixel, GetParam().flip);
  SCOPED_TRACE(::testing::Message() << s);
  for (int mode = 0; mode <= 7; ++mode) {
    SCOPED_TRACE(::testing::Message() << "mode " << mode);
    GdipBitmaps bitmaps;
    Create(bitmaps, s);
    ReferenceGdip reference(s.shape().inWidth, s.shape().inHeight, s.Format(),
                            s.shape().outWidth, s.shape().outHeight, s.Format());
    for (uint32_t frame = 1; frame <= 2; ++frame) {
      const Bytes input = NoisePicture(s.inBytes(), frame * 10 + mode);
      const Bytes expected = reference.Draw(input, s.inStride(), s.SourceArea(),
                                            s.DestinationArea(), mode, s.Frame(kFill));
      ASSERT_EQ(expected.size(), static_cast<size_t>(s.outBytes()));
      const Bytes actual = Draw(bitmaps, s, input, mode);
      EXPECT_EQ(actual, expected) << "frame " << frame << ", "
                                  << FirstDifference(actual, expected, s.outStride());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, GdipDrawTest, ::testing::ValuesIn(AllBackendCases()),
                         BackendCaseName);

TEST(GdipPixelFormatTest, OnlyRgb24GivesA24BitFormat) {
  struct Case {
    const char* name;
    GUID majortype;
    GUID subtype;
    PixelFormat format;
  };
  static const Case kCases[] = {
      {"RGB24", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, PixelFormat24bppRGB},
      {"RGB32", MEDIATYPE_Video, MEDIASUBTYPE_RGB32, PixelFormat32bppRGB},
      {"ARGB32", MEDIATYPE_Video, MEDIASUBTYPE_ARGB32, PixelFormat32bppRGB},
      {"RGB565", MEDIATYPE_Video, MEDIASUBTYPE_RGB565, PixelFormat32bppRGB},
      {"RGB555", MEDIATYPE_Video, MEDIASUBTYPE_RGB555, PixelFormat32bppRGB},
      {"RGB8", MEDIATYPE_Video, MEDIASUBTYPE_RGB8, PixelFormat32bppRGB},
      {"YUY2", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, PixelFormat32bppRGB},
      {"no subtype", MEDIATYPE_Video, GUID_NULL, PixelFormat32bppRGB},
      // Only the subtype is looked at.
      {"RGB24 of another major type", MEDIATYPE_Audio, MEDIASUBTYPE_RGB24, PixelFormat24bppRGB},
  };
  for (const Case& c : kCases) {
    AM_MEDIA_TYPE type{};
    type.majortype = c.majortype;
    type.subtype = c.subtype;
    EXPECT_EQ(GdipPixelFormatOf(type), c.format) << c.name;
  }
}

// The bitmaps' sizes and formats, and the lock records before any lock.
TEST(GdipBitmapsTest, CreateMakesBitmapsAndRecordsOfTheStreamsSizesAndFormats) {
  struct Case {
    const char* name;
    GUID inSubtype, outSubtype;
    PixelFormat inFormat, outFormat;
  };
  static const Case kCases[] = {
      {"RGB24 to RGB24", MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB24, PixelFormat24bppRGB,
       PixelFormat24bppRGB},
      {"RGB32 to RGB32", MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB32, PixelFormat32bppRGB,
       PixelFormat32bppRGB},
      {"RGB24 to RGB555", MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB555, PixelFormat24bppRGB,
       PixelFormat32bppRGB},
      {"RGB32 to RGB24", MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB24, PixelFormat32bppRGB,
       PixelFormat24bppRGB},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const CMediaType input = MakeRgbType(c.inSubtype, 13, 6);
    CMediaType output = MakeRgbType(MEDIASUBTYPE_RGB32, 7, 3);
    output.SetSubtype(&c.outSubtype);
    GdipBitmaps bitmaps;
    bitmaps.sourceData.Scan0 = &bitmaps;  // left as it is
    bitmaps.sourceData.Reserved = 77;
    bitmaps.Create(input, 13, 6, 52, output, 7, 3, 29);
    ASSERT_NE(bitmaps.sourceBitmap, nullptr);
    ASSERT_NE(bitmaps.targetBitmap, nullptr);
    struct Expected {
      GdipBitmapHolder* holder;
      const BitmapData& data;
      UINT width, height;
      INT stride;
      PixelFormat format;
    };
    const Expected expected[] = {
        {bitmaps.sourceBitmap, bitmaps.sourceData, 13, 6, 52, c.inFormat},
        {bitmaps.targetBitmap, bitmaps.targetData, 7, 3, 29, c.outFormat},
    };
    for (const Expected& e : expected) {
      ASSERT_NE(e.holder->image, nullptr);
      EXPECT_EQ(e.holder->lastStatus, Ok);
      UINT width = 0, height = 0;
      PixelFormat format = 0;
      EXPECT_EQ(DllExports::GdipGetImageWidth(e.holder->image, &width), Ok);
      EXPECT_EQ(DllExports::GdipGetImageHeight(e.holder->image, &height), Ok);
      EXPECT_EQ(DllExports::GdipGetImagePixelFormat(e.holder->image, &format), Ok);
      EXPECT_EQ(width, e.width);
      EXPECT_EQ(height, e.height);
      EXPECT_EQ(format, e.format);
      EXPECT_EQ(e.data.Width, e.width);
      EXPECT_EQ(e.data.Height, e.height);
      EXPECT_EQ(e.data.Stride, e.stride);
      EXPECT_EQ(e.data.PixelFormat, e.format);
    }
    EXPECT_EQ(bitmaps.sourceData.Scan0, &bitmaps);
    EXPECT_EQ(bitmaps.sourceData.Reserved, 77u);
    bitmaps.Release();
    EXPECT_EQ(bitmaps.sourceBitmap, nullptr);
    EXPECT_EQ(bitmaps.targetBitmap, nullptr);
  }
}

// With the flip each output row is the row the unflipped frame has at the
// mirrored position: a top-down output shows the picture upright.
TEST(GdipBitmapsTest, FlipMirrorsTheRowsOfTheFrame) {
  for (int32_t bpp : {3, 4}) {
    const BackendSetup straight(kStretchDown, bpp, false);
    const BackendSetup flipped(kStretchDown, bpp, true);
    const Bytes input = NoisePicture(straight.inBytes(), 5);
    GdipBitmaps a, b;
    Create(a, straight);
    Create(b, flipped);
    const Bytes upright = Draw(a, straight, input, 3);
    const Bytes mirrored = Draw(b, flipped, input, 3);
    const int32_t stride = straight.outStride();
    const int32_t rows = straight.shape().outHeight;
    for (int32_t row = 0; row < rows; ++row) {
      EXPECT_TRUE(std::equal(&mirrored[row * stride], &mirrored[row * stride] + stride,
                             &upright[(rows - 1 - row) * stride]))
          << bpp << " bytes per pixel, row " << row;
    }
  }
}

// A 24-bit target 301 pixels wide: GDI+ reports rows 904 bytes apart, the
// output frame's are 903. Each row gets its 903 bytes and the last byte
// written is the frame's last; the guard page after it faults otherwise.
TEST(GdipBitmapsTest, RowsLongerThanTheOutputStrideAreCutToIt) {
  const StreamShape shape{"301 wide", 40, 6, 301, 3, kResizeStretch};
  for (bool flip : {false, true}) {
    const BackendSetup s(shape, 3, flip);
    ASSERT_EQ(s.outStride(), 903);
    GdipBitmaps bitmaps;
    Create(bitmaps, s);
    ReferenceGdip reference(40, 6, PixelFormat24bppRGB, 301, 3, PixelFormat24bppRGB);
    const Bytes input = NoisePicture(s.inBytes(), 3);
    const Bytes expected =
        reference.Draw(input, s.inStride(), s.SourceArea(), s.DestinationArea(), 3, s.Frame(kFill));
    const Bytes actual = Draw(bitmaps, s, input, 3);
    EXPECT_EQ(bitmaps.targetData.Stride, 904);
    EXPECT_EQ(actual, expected) << (flip ? "flipped, " : "") << FirstDifference(actual, expected, 903);
  }
}

// An output type wider than the picture (its biWidth 10, the output width
// 7): each row gets the bitmap's row and keeps the rest of its bytes.
TEST(GdipBitmapsTest, RowsShorterThanTheOutputStrideLeaveTheRestOfTheRow) {
  for (int32_t bpp : {3, 4}) {
    for (bool flip : {false, true}) {
      const BackendSetup s(kStretchDown, bpp, flip, bpp * 10);
      GdipBitmaps bitmaps;
      Create(bitmaps, s);
      ReferenceGdip reference(12, 10, s.Format(), 7, 5, s.Format());
      const Bytes input = NoisePicture(s.inBytes(), 12);
      const Bytes expected = reference.Draw(input, s.inStride(), s.SourceArea(),
                                            s.DestinationArea(), 3, s.Frame(kFill));
      const Bytes actual = Draw(bitmaps, s, input, 3);
      EXPECT_EQ(actual, expected) << bpp << (flip ? " flipped, " : ", ")
                                  << FirstDifference(actual, expected, s.outStride());
    }
  }
}

// 320x240 into 300x200 without letterbox: the plan takes buffer rows 13 to
// 225. GDI+ counts them in buffer order, so the bottom 13 picture rows
// (buffer rows 0-12) and the top 14 (226-239) are left out. Nearest
// neighbour copies whole source rows, so each output row names its source.
TEST(GdipBitmapsTest, NoLetterboxLeavesOutTheBottom13AndTheTop14PictureRows) {
  const BackendSetup s({"320x240 no letterbox", 320, 240, 300, 200,
                        kResizePreserveAspectRatioNoLetterbox},
                       3, false);
  ASSERT_EQ(s.plan().srcY, 13);
  ASSERT_EQ(s.plan().srcH, 213);
  GdipBitmaps bitmaps;
  Create(bitmaps, s);
  const Bytes out = Draw(bitmaps, s, StripedPicture(320, 240, 3), InterpolationModeNearestNeighbor);
  const std::set<int32_t> sources = SourceRowsOf(out, 300, 200, s.outStride());
  ASSERT_FALSE(sources.empty());
  EXPECT_EQ(*sources.begin(), 13);
  EXPECT_LE(*sources.rbegin(), 225);
}

// The input sample may hold less than the source bitmap, or claim a size
// of its own; nothing is read past what it holds (the page after it
// faults), and the bitmap's rest stays as the new bitmap had it (zero).
TEST(GdipBitmapsTest, ReadsNoMoreOfTheInputThanItHolds) {
  const BackendSetup s(kStretchDown, 3, false);
  struct Case {
    const char* name;
    int32_t inSize;
  };
  const Case cases[] = {
      {"one byte short", s.inBytes() - 1},
      {"half", s.inBytes() / 2},
      {"empty", 0},
      {"larger than the bitmap", s.inBytes() + 65536},
      {"negative size", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes input = NoisePicture(c.inSize > 0 ? c.inSize : 0, 8);
    Bytes seen(input.begin(), input.begin() + std::min<size_t>(input.size(), s.inBytes()));
    seen.resize(s.inBytes(), 0);
    GdipBitmaps bitmaps;
    Create(bitmaps, s);
    ReferenceGdip reference(12, 10, PixelFormat24bppRGB, 7, 5, PixelFormat24bppRGB);
    const Bytes expected =
        reference.Draw(seen, s.inStride(), s.SourceArea(), s.DestinationArea(), 3, s.Frame(kFill));
    const Bytes actual = Draw(bitmaps, s, input, 3, c.inSize);
    EXPECT_EQ(actual, expected) << FirstDifference(actual, expected, s.outStride());
  }
}

// An output sample smaller than the frame gets nothing at all.
TEST(GdipBitmapsTest, WritesNothingIntoAnOutputSmallerThanTheFrame) {
  for (int32_t bpp : {3, 4}) {
    for (bool flip : {false, true}) {
      const BackendSetup s(kStretchDown, bpp, flip);
      GdipBitmaps bitmaps;
      Create(bitmaps, s);
      for (int32_t outSize : {s.outBytes() - 1, 1, 0}) {
        const Bytes out = Draw(bitmaps, s, NoisePicture(s.inBytes(), 2), 3, kWhole, outSize);
        EXPECT_EQ(out, Bytes(outSize, kFill)) << bpp << (flip ? " flipped " : " ") << outSize;
      }
    }
  }
}

// A holder that could not be allocated or whose bitmap could not be made:
// the draw touches nothing, neither the platform nor the output.
TEST(GdipBitmapsTest, WithoutBothBitmapsTheDrawLeavesTheFrameAlone) {
  struct Case {
    const char* name;
    PlatformCall call;
    int skip;
    GpStatus status;
    bool sourceHolder, targetHolder;      // allocated
    GpStatus sourceStatus, targetStatus;  // lastStatus of the holders there are
  };
  static const Case kCases[] = {
      {"no source holder", PlatformCall::GdipAlloc, 0, Ok, false, true, Ok, Ok},
      {"no target holder", PlatformCall::GdipAlloc, 1, Ok, true, false, Ok, Ok},
      {"source bitmap refused", PlatformCall::GdipCreateBitmapFromScan0, 0, OutOfMemory, true,
       true, OutOfMemory, Ok},
      {"target bitmap refused", PlatformCall::GdipCreateBitmapFromScan0, 1,
       GdiplusNotInitialized, true, true, Ok, GdiplusNotInitialized},
  };
  ASSERT_TRUE(PlatformCallsInstalled());
  const BackendSetup s(kStretchDown, 3, false);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GdipBitmaps bitmaps;
    {
      CallRecording recording;
      recording.Fail(c.call, c.skip, c.status);
      Create(bitmaps, s);
    }
    ASSERT_EQ(bitmaps.sourceBitmap != nullptr, c.sourceHolder);
    ASSERT_EQ(bitmaps.targetBitmap != nullptr, c.targetHolder);
    if (bitmaps.sourceBitmap) {
      EXPECT_EQ(bitmaps.sourceBitmap->lastStatus, c.sourceStatus);
    }
    if (bitmaps.targetBitmap) {
      EXPECT_EQ(bitmaps.targetBitmap->lastStatus, c.targetStatus);
    }
    CallRecording recording;
    const Bytes out = Draw(bitmaps, s, NoisePicture(s.inBytes(), 1), 3);
    EXPECT_EQ(out, Bytes(s.outBytes(), kFill));
    EXPECT_EQ(recording.Calls(), std::vector<std::string>());
  }
}

// A failed lock is recorded in its holder and leaves the frame as it was;
// the next frame draws again, and lastStatus keeps the failure.
TEST(GdipBitmapsTest, AFailedLockLeavesTheFrameAndIsRecorded) {
  struct Case {
    const char* name;
    int skip;  // which lock of the frame fails: 0 source, 1 target
    bool draws;
  };
  static const Case kCases[] = {{"source lock", 0, false}, {"target lock", 1, true}};
  ASSERT_TRUE(PlatformCallsInstalled());
  const BackendSetup s(kStretchDown, 3, false);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GdipBitmaps bitmaps;
    Create(bitmaps, s);
    const Bytes input = NoisePicture(s.inBytes(), 4);
    {
      CallRecording recording;
      recording.Fail(PlatformCall::GdipBitmapLockBits, c.skip, Win32Error);
      EXPECT_EQ(Draw(bitmaps, s, input, 3), Bytes(s.outBytes(), kFill));
      const auto calls = recording.Calls();
      const bool drew = std::any_of(calls.begin(), calls.end(), [](const std::string& call) {
        return call.rfind("GdipDrawImageRectRectI", 0) == 0;
      });
      EXPECT_EQ(drew, c.draws);
      // Every lock that succeeded was unlocked.
      const auto count = [&](const char* prefix, const char* suffix) {
        return std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
          return call.rfind(prefix, 0) == 0 &&
                 call.compare(call.size() - std::strlen(suffix), std::string::npos, suffix) == 0;
        });
      };
      EXPECT_EQ(count("GdipBitmapLockBits", "-> 0"), count("GdipBitmapUnlockBits", ""));
    }
    GdipBitmapHolder* failed = c.skip == 0 ? bitmaps.sourceBitmap : bitmaps.targetBitmap;
    GdipBitmapHolder* other = c.skip == 0 ? bitmaps.targetBitmap : bitmaps.sourceBitmap;
    EXPECT_EQ(failed->lastStatus, Win32Error);
    EXPECT_EQ(other->lastStatus, Ok);

    ReferenceGdip reference(12, 10, PixelFormat24bppRGB, 7, 5, PixelFormat24bppRGB);
    const Bytes expected =
        reference.Draw(input, s.inStride(), s.SourceArea(), s.DestinationArea(), 3, s.Frame(kFill));
    EXPECT_EQ(Draw(bitmaps, s, input, 3), expected) << "the next frame";
    EXPECT_EQ(failed->lastStatus, Win32Error) << "Ok does not overwrite a failure";
  }
}

// A failed unlock is recorded; the frame is still drawn.
TEST(GdipBitmapsTest, AFailedUnlockIsRecordedAndTheFrameDrawn) {
  ASSERT_TRUE(PlatformCallsInstalled());
  const BackendSetup s(kStretchDown, 4, false);
  const Bytes input = NoisePicture(s.inBytes(), 6);
  for (int skip : {0, 1}) {
    SCOPED_TRACE(skip == 0 ? "source unlock" : "target unlock");
    GdipBitmaps bitmaps;
    Create(bitmaps, s);
    ReferenceGdip reference(12, 10, PixelFormat32bppRGB, 7, 5, PixelFormat32bppRGB);
    const Bytes expected =
        reference.Draw(input, s.inStride(), s.SourceArea(), s.DestinationArea(), 6, s.Frame(kFill));
    CallRecording recording;
    recording.Fail(PlatformCall::GdipBitmapUnlockBits, skip, WrongState);
    EXPECT_EQ(Draw(bitmaps, s, input, 6), expected);
    EXPECT_EQ((skip == 0 ? bitmaps.sourceBitmap : bitmaps.targetBitmap)->lastStatus, WrongState);
    EXPECT_EQ((skip == 0 ? bitmaps.targetBitmap : bitmaps.sourceBitmap)->lastStatus, Ok);
  }
}

// GDI+ as a host that never started it: the platform's GDI+ gives no
// holder memory, or refuses the bitmaps (the status is then what creation
// returned), or, as Wine's does, works anyway. The back-end survives each
// way and draws only when it has both bitmaps.
TEST(GdipBitmapsTest, WithoutGdiplusStartedNothingCrashes) {
  struct Made {
    bool holder = false;
    bool image = false;
    GpStatus status = Ok;
  };
  const BackendSetup s(kStretchDown, 3, false);
  const Bytes input = NoisePicture(s.inBytes(), 9);
  Bytes actual;
  Made source, target;
  ASSERT_TRUE(StopGdiplus());
  {
    GdipBitmaps bitmaps;
    Create(bitmaps, s);
    for (auto [holder, made] : {std::make_pair(bitmaps.sourceBitmap, &source),
                                std::make_pair(bitmaps.targetBitmap, &target)}) {
      if (!holder) continue;
      made->holder = true;
      made->image = holder->image != nullptr;
      made->status = holder->lastStatus;
    }
    actual = Draw(bitmaps, s, input, 3);
  }
  ASSERT_TRUE(RestartGdiplus());
  for (const Made* made : {&source, &target}) {
    if (made->holder) {
      EXPECT_EQ(made->image, made->status == Ok);
    }
  }
  if (source.image && target.image) {
    ReferenceGdip reference(12, 10, PixelFormat24bppRGB, 7, 5, PixelFormat24bppRGB);
    EXPECT_EQ(actual, reference.Draw(input, s.inStride(), s.SourceArea(), s.DestinationArea(), 3,
                                     s.Frame(kFill)));
  } else {
    EXPECT_EQ(actual, Bytes(s.outBytes(), kFill));
  }
}

// What Windows' GDI+ answers when it was not started, made to happen here:
// the failure is each holder's lastStatus and the frame stays as it was.
TEST(GdipBitmapsTest, GdiplusNotInitializedIsRecordedAndTheFrameLeftCleared) {
  ASSERT_TRUE(PlatformCallsInstalled());
  const BackendSetup s(kStretchDown, 3, false);
  GdipBitmaps bitmaps;
  CallRecording recording;
  recording.Fail(PlatformCall::GdipCreateBitmapFromScan0, 0, GdiplusNotInitialized);
  recording.Fail(PlatformCall::GdipCreateBitmapFromScan0, 0, GdiplusNotInitialized);
  Create(bitmaps, s);
  ASSERT_NE(bitmaps.sourceBitmap, nullptr);
  ASSERT_NE(bitmaps.targetBitmap, nullptr);
  EXPECT_EQ(bitmaps.sourceBitmap->image, nullptr);
  EXPECT_EQ(bitmaps.targetBitmap->image, nullptr);
  EXPECT_EQ(bitmaps.sourceBitmap->lastStatus, GdiplusNotInitialized);
  EXPECT_EQ(bitmaps.targetBitmap->lastStatus, GdiplusNotInitialized);
  recording.Clear();
  const Bytes cleared(s.outBytes(), 0);
  GuardedBuffer in(s.inBytes(), 0x11);
  GuardedBuffer out(s.outBytes(), 0);
  bitmaps.Draw(in.data(), in.size(), out.data(), out.size(), 3, s.Target());
  EXPECT_EQ(out.Read(), cleared);
  EXPECT_EQ(recording.Calls(), std::vector<std::string>());
}

}  // namespace
}  // namespace corvantis::testing
