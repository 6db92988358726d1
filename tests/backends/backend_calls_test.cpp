// The platform calls of both back-ends, in order and with their arguments:
// set-up, two frames and release. The plan is made by hand so that each of
// its eight rectangle values is different and shows where it went.
#include <gtest/gtest.h>

#include "framework/platform.h"

#include <string>
#include <vector>

#include "backends/gdi_backend.h"
#include "backends/gdip_backend.h"
#include "tests/backends/platform_calls.h"
#include "tests/backends/test_frames.h"
#include "tests/support/video_types.h"

namespace corvantis::testing {
namespace {

using namespace Gdiplus;
using Calls = std::vector<std::string>;

// 12x10 into 12x11: source (1, 2) 9x7, destination (3, 4) 5x6.
ResizePlan HandMadePlan(int32_t bytesPerPixel) {
  // Value-initialised, so a field not set below is zero.
  ResizePlan plan{};
  plan.srcX = 1;
  plan.srcY = 2;
  plan.srcW = 9;
  plan.srcH = 7;
  plan.dstX = 3;
  plan.dstY = 4;
  plan.dstW = 5;
  plan.dstH = 6;
  // Source pixels per destination pixel: 9 columns over 5 give 1.8, and 7 rows over 6 give about
  // 1.17.
  plan.xStep = 9.0 / 5.0;
  plan.yStep = 7.0 / 6.0;
  plan.outHeight = 11;
  plan.inHeight = 10;
  plan.inWidth = 12;
  // At width 12 a 24-bit row is 36 bytes, already a multiple of four, so packed and aligned rows
  // have the same length here.
  plan.outStride = 12 * bytesPerPixel;
  plan.inStride = AlignedStride(bytesPerPixel, 12);
  return plan;
}

// One pixel size to run a whole call sequence in; the bit count is derived as bytesPerPixel times
// 8.
struct FormatCase {
  const char* name;
  int32_t bytesPerPixel;
  const char* format;  // as the log shows it
};
// The second-lowest byte of a GDI+ format code is its bits per pixel: 0x18 is 24 and 0x20 is 32.
const FormatCase kFormats[] = {{"24-bit", 3, "0x21808"}, {"32-bit", 4, "0x22009"}};

TEST(BackendCallsTest, GdiMakesTwoSectionsStretchesEachFrameAndDeletesBoth) {
  ASSERT_TRUE(PlatformCallsInstalled());
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.name);
    const ResizePlan plan = HandMadePlan(f.bytesPerPixel);
    // The target keeps the plan's address, so the plan must outlive it; false means not mirrored.
    const DrawTarget target{&plan, false};
    const std::string bits = std::to_string(f.bytesPerPixel * 8);
    // Ten input rows and eleven output rows: 360 and 396 bytes in 24 bits, 480 and 528 in 32.
    const Bytes input = NoisePicture(plan.inStride * 10, 1);
    Bytes output(static_cast<size_t>(plan.outStride) * 11);
    // Declared outside the block below so that it is still recording when the bitmaps are
    // destroyed.
    CallRecording recording;
    {
      GdiBitmaps bitmaps;
      bitmaps.Create(RgbHeader(12, 10, f.bytesPerPixel * 8), RgbHeader(12, 11, f.bytesPerPixel * 8));
      // The bool picks the stretch mode: false must show as COLORONCOLOR in frame8, true as
      // HALFTONE in frame9.
      bitmaps.Stretch(input.data(), static_cast<int32_t>(input.size()), output.data(),
                      static_cast<int32_t>(output.size()), false, target);
      bitmaps.Stretch(input.data(), static_cast<int32_t>(input.size()), output.data(),
                      static_cast<int32_t>(output.size()), true, target);
      bitmaps.Release();
      bitmaps.Release();  // nothing left to delete
    }  // nor at destruction
    // Creation used up dc1, so this frame gets dc2 for the source and dc3 for the destination.
    // StretchBlt takes the destination rectangle first. GDI may batch calls, so GdiFlush has to
    // come before the section's pixels are read from memory.
    const Calls frame8 = {
        "CreateCompatibleDC(null) -> dc2",
        "CreateCompatibleDC(null) -> dc3",
        "SelectObject(dc2, dib1)",
        "SelectObject(dc3, dib2)",
        "SetStretchBltMode(dc3, COLORONCOLOR)",
        "StretchBlt(dc3, 3 4 5 6, dc2, 1 2 9 7, SRCCOPY)",
        "GdiFlush()",
        "DeleteDC(dc2)",
        "DeleteDC(dc3)",
    };
    // New device contexts but the same dib1 and dib2: the sections are kept from frame to frame.
    const Calls frame9 = {
        "CreateCompatibleDC(null) -> dc4",
        "CreateCompatibleDC(null) -> dc5",
        "SelectObject(dc4, dib1)",
        "SelectObject(dc5, dib2)",
        "SetStretchBltMode(dc5, HALFTONE)",
        "StretchBlt(dc5, 3 4 5 6, dc4, 1 2 9 7, SRCCOPY)",
        "GdiFlush()",
        "DeleteDC(dc4)",
        "DeleteDC(dc5)",
    };
    // The device context serves only to make the two sections and is deleted at once. The heights
    // 10 and 11 tell the input section from the output one.
    Calls expected = {
        "CreateCompatibleDC(null) -> dc1",
        "CreateDIBSection(dc1, {40 12x10 " + bits +
            "bpp compression 0}, DIB_RGB_COLORS, bits, null, 0) -> dib1",
        "CreateDIBSection(dc1, {40 12x11 " + bits +
            "bpp compression 0}, DIB_RGB_COLORS, bits, null, 0) -> dib2",
        "DeleteDC(dc1)",
    };
    expected.insert(expected.end(), frame8.begin(), frame8.end());
    expected.insert(expected.end(), frame9.begin(), frame9.end());
    // Both sections go once, after the device contexts they were selected into; GDI does not
    // delete a bitmap that is still selected.
    expected.push_back("DeleteObject(dib1)");
    expected.push_back("DeleteObject(dib2)");
    // Compares the whole log, so an extra, missing or reordered call fails too, including one from
    // the second Release or the destructor.
    EXPECT_EQ(recording.Calls(), expected);
  }
}

TEST(BackendCallsTest, GdipMakesTwoBitmapsDrawsEachFrameAndDisposesBoth) {
  ASSERT_TRUE(PlatformCallsInstalled());
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.name);
    const ResizePlan plan = HandMadePlan(f.bytesPerPixel);
    const DrawTarget target{&plan, false};
    const GUID& subtype = f.bytesPerPixel == 3 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32;
    const Bytes input = NoisePicture(plan.inStride * 10, 1);
    Bytes output(static_cast<size_t>(plan.outStride) * 11);
    const std::string format = f.format;
    // Taken from sizeof because the holder's size can differ between builds.
    const std::string holder = std::to_string(sizeof(GdipBitmapHolder));
    CallRecording recording;
    {
      GdipBitmaps bitmaps;
      // Gives the lock records fixed names before the first call that uses them; the log would
      // otherwise show their addresses, which change from run to run.
      recording.Name(&bitmaps.sourceData, "sourceData");
      recording.Name(&bitmaps.targetData, "targetData");
      bitmaps.Create(MakeRgbType(subtype, 12, 10), 12, 10, plan.inStride,
                     MakeRgbType(subtype, 12, 11), 12, 11, plan.outStride);
      // Two different modes on the same bitmaps show that the mode is set anew for each frame.
      for (int mode : {6, 1}) {
        bitmaps.Draw(input.data(), static_cast<int32_t>(input.size()), output.data(),
                     static_cast<int32_t>(output.size()), mode, target);
      }
      bitmaps.Release();
      bitmaps.Release();  // nothing left to dispose
    }  // nor at destruction
    // Each holder's memory is allocated before its image is made. With a null scan pointer and
    // stride 0, GDI+ allocates the pixels itself.
    Calls expected = {
        "GdipAlloc(" + holder + ") -> mem1",
        "GdipCreateBitmapFromScan0(12, 10, 0, " + format + ", null) -> img1 status 0",
        "GdipAlloc(" + holder + ") -> mem2",
        "GdipCreateBitmapFromScan0(12, 11, 0, " + format + ", null) -> img2 status 0",
    };
    // Restarts for each format, as the names in a new recording do.
    int graphics = 0;
    for (int mode : {6, 1}) {
      const std::string gfx = "gfx" + std::to_string(++graphics);
      // The locks cover whole pictures, 12x10 and 12x11; only the draw uses the plan's rectangles,
      // destination first. The source is unlocked before it is drawn, and the graphics object is
      // deleted before the result is locked for reading.
      const Calls frame = {
          "GdipBitmapLockBits(img1, 0 0 12 10, Write, " + format + ", sourceData) -> 0",
          "GdipBitmapUnlockBits(img1, sourceData) -> 0",
          "GdipGetImageGraphicsContext(img2) -> " + gfx,
          "GdipSetInterpolationMode(" + gfx + ", " + std::to_string(mode) + ")",
          "GdipDrawImageRectRectI(" + gfx + ", img1, 3 4 5 6, 1 2 9 7, UnitPixel, null, null, null)",
          "GdipDeleteGraphics(" + gfx + ")",
          "GdipBitmapLockBits(img2, 0 0 12 11, Read, " + format + ", targetData) -> 0",
          "GdipBitmapUnlockBits(img2, targetData) -> 0",
      };
      expected.insert(expected.end(), frame.begin(), frame.end());
    }
    // An image is disposed before the memory of its holder is freed, source before target.
    const Calls release = {"GdipDisposeImage(img1)", "GdipFree(mem1)", "GdipDisposeImage(img2)",
                           "GdipFree(mem2)"};
    expected.insert(expected.end(), release.begin(), release.end());
    EXPECT_EQ(recording.Calls(), expected);
  }
}

// Each method code from 0 to 7 is the interpolation mode of its draw.
TEST(BackendCallsTest, TheModeOfEachDrawIsTheMethodCode) {
  ASSERT_TRUE(PlatformCallsInstalled());
  const ResizePlan plan = HandMadePlan(3);
  const DrawTarget target{&plan, false};
  const Bytes input = NoisePicture(plan.inStride * 10, 2);
  Bytes output(static_cast<size_t>(plan.outStride) * 11);
  GdipBitmaps bitmaps;
  // Runs before any recording exists, so the logs below hold nothing but the calls of one draw.
  bitmaps.Create(MakeRgbType(MEDIASUBTYPE_RGB24, 12, 10), 12, 10, plan.inStride,
                 MakeRgbType(MEDIASUBTYPE_RGB24, 12, 11), 12, 11, plan.outStride);
  for (int mode = 0; mode <= 7; ++mode) {
    // A new recording for each mode starts its numbering again, which is why the graphics object
    // is gfx1 every time.
    CallRecording recording;
    bitmaps.Draw(input.data(), static_cast<int32_t>(input.size()), output.data(),
                 static_cast<int32_t>(output.size()), mode, target);
    const Calls calls = recording.Calls();
    // Stops before the indexing below if the draw made a different number of calls. Index 3
    // follows lock, unlock and the making of the graphics object.
    ASSERT_EQ(calls.size(), 8u) << mode;
    EXPECT_EQ(calls[3], "GdipSetInterpolationMode(gfx1, " + std::to_string(mode) + ")");
  }
}

}  // namespace
}  // namespace corvantis::testing
