// The owners of one GDI+ image: where their memory comes from, what they
// make and dispose, what lastStatus holds, and what Clone hands back.
#include <gtest/gtest.h>

#include "framework/platform.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backends/gdip_holder.h"
#include "tests/backends/platform_calls.h"

namespace corvantis::testing {
namespace {

using namespace Gdiplus;
using Calls = std::vector<std::string>;

std::string Alloc(size_t size, const char* name) {
  return "GdipAlloc(" + std::to_string(size) + ") -> " + name;
}

// The pixels of `image` (any format GDI+ converts to 32bppRGB).
std::vector<uint8_t> PixelsOf(GpImage* image) {
  UINT width = 0, height = 0;
  DllExports::GdipGetImageWidth(image, &width);
  DllExports::GdipGetImageHeight(image, &height);
  const Rect whole(0, 0, static_cast<INT>(width), static_cast<INT>(height));
  BitmapData data{};
  auto* bitmap = static_cast<GpBitmap*>(image);
  if (DllExports::GdipBitmapLockBits(bitmap, &whole, ImageLockModeRead, PixelFormat32bppRGB,
                                     &data) != Ok) {
    return {};
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(data.Stride) * height);
  std::memcpy(pixels.data(), data.Scan0, pixels.size());
  DllExports::GdipBitmapUnlockBits(bitmap, &data);
  return pixels;
}

void PaintPixels(GpImage* image, uint8_t value) {
  auto* bitmap = static_cast<GpBitmap*>(image);
  UINT width = 0, height = 0;
  DllExports::GdipGetImageWidth(image, &width);
  DllExports::GdipGetImageHeight(image, &height);
  const Rect whole(0, 0, static_cast<INT>(width), static_cast<INT>(height));
  BitmapData data{};
  ASSERT_EQ(DllExports::GdipBitmapLockBits(bitmap, &whole, ImageLockModeWrite, PixelFormat24bppRGB,
                                           &data),
            Ok);
  for (UINT y = 0; y < height; ++y) {
    std::memset(static_cast<uint8_t*>(data.Scan0) + y * data.Stride, value + y, width * 3);
  }
  DllExports::GdipBitmapUnlockBits(bitmap, &data);
}

class GdipHolderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(PlatformCallsInstalled()); }
};

// Made in GDI+'s heap, the bitmap by GDI+ with its own memory; deleting
// through either class disposes the bitmap and then frees the holder.
TEST_F(GdipHolderTest, LivesInGdiplusMemoryAndOwnsItsBitmap) {
  for (bool throughBase : {false, true}) {
    SCOPED_TRACE(throughBase ? "deleted as GdipImageHolder" : "deleted as GdipBitmapHolder");
    CallRecording recording;
    GdipBitmapHolder* holder = new GdipBitmapHolder(5, 3, PixelFormat24bppRGB);
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->image, nullptr);
    EXPECT_EQ(holder->lastStatus, Ok);
    EXPECT_EQ(holder->bitmap(), holder->image);
    EXPECT_EQ(recording.NameOf(holder), "mem1");
    EXPECT_EQ(recording.NameOf(holder->image), "img1");
    UINT width = 0, height = 0;
    PixelFormat format = 0;
    DllExports::GdipGetImageWidth(holder->image, &width);
    DllExports::GdipGetImageHeight(holder->image, &height);
    DllExports::GdipGetImagePixelFormat(holder->image, &format);
    EXPECT_EQ(width, 5u);
    EXPECT_EQ(height, 3u);
    EXPECT_EQ(format, PixelFormat24bppRGB);
    if (throughBase) {
      delete static_cast<GdipImageHolder*>(holder);
    } else {
      delete holder;
    }
    EXPECT_EQ(recording.Calls(),
              (Calls{Alloc(sizeof(GdipBitmapHolder), "mem1"),
                     "GdipCreateBitmapFromScan0(5, 3, 0, 0x21808, null) -> img1 status 0",
                     "GdipDisposeImage(img1)", "GdipFree(mem1)"}));
  }
}

// A bitmap GDI+ refuses leaves the holder without an image, and the status
// of the refusal in lastStatus.
TEST_F(GdipHolderTest, AFailedCreationLeavesNoImageAndItsStatus) {
  struct Case {
    const char* name;
    INT width;
    bool injected;  // the status comes from the recorder, not from GDI+
    GpStatus status;
  };
  static const Case kCases[] = {
      {"zero width", 0, false, InvalidParameter},
      {"GDI+ not started", 4, true, GdiplusNotInitialized},
      {"no memory", 4, true, OutOfMemory},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CallRecording recording;
    if (c.injected) recording.Fail(PlatformCall::GdipCreateBitmapFromScan0, 0, c.status);
    std::unique_ptr<GdipBitmapHolder> holder(new GdipBitmapHolder(c.width, 2, PixelFormat32bppRGB));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->image, nullptr);
    EXPECT_EQ(holder->lastStatus, c.status);
  }
}

// Without GDI+ memory no holder is constructed at all.
TEST_F(GdipHolderTest, NoMemoryMeansNoHolderAndNoBitmap) {
  CallRecording recording;
  recording.Fail(PlatformCall::GdipAlloc, 0);
  GdipBitmapHolder* holder = new GdipBitmapHolder(5, 3, PixelFormat24bppRGB);
  EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(recording.Calls(), Calls{Alloc(sizeof(GdipBitmapHolder), "null")});
}

// lastStatus: the creation status, then each later failure; Ok never
// overwrites a failure.
TEST_F(GdipHolderTest, RecordKeepsTheLatestFailure) {
  GdipBitmapHolder holder(2, 2, PixelFormat24bppRGB);
  ASSERT_EQ(holder.lastStatus, Ok);
  holder.Record(Ok);
  EXPECT_EQ(holder.lastStatus, Ok);
  holder.Record(Win32Error);
  EXPECT_EQ(holder.lastStatus, Win32Error);
  holder.Record(Ok);
  EXPECT_EQ(holder.lastStatus, Win32Error);
  holder.Record(WrongState);
  EXPECT_EQ(holder.lastStatus, WrongState);
}

// Clone copies the image (GDI+ first, then the new holder's memory) into a
// plain image holder that owns an independent copy.
TEST_F(GdipHolderTest, CloneHandsBackAnImageHolderWithAnIndependentCopy) {
  CallRecording recording;
  std::unique_ptr<GdipBitmapHolder> original(new GdipBitmapHolder(4, 3, PixelFormat24bppRGB));
  PaintPixels(original->image, 40);
  const std::vector<uint8_t> painted = PixelsOf(original->image);
  recording.Clear();
  std::unique_ptr<GdipImageHolder> copy(original->Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(recording.Calls(), (Calls{"GdipCloneImage(img1) -> img2 status 0",
                                      Alloc(sizeof(GdipImageHolder), "mem2")}));
  EXPECT_EQ(dynamic_cast<GdipBitmapHolder*>(copy.get()), nullptr) << "a plain image holder";
  EXPECT_EQ(recording.NameOf(copy.get()), "mem2");
  EXPECT_EQ(recording.NameOf(copy->image), "img2");
  EXPECT_EQ(copy->lastStatus, Ok);
  EXPECT_EQ(original->lastStatus, Ok);
  EXPECT_EQ(PixelsOf(copy->image), painted);
  PaintPixels(original->image, 90);
  EXPECT_EQ(PixelsOf(copy->image), painted) << "the copy changed with the original";
  recording.Clear();
  copy.reset();
  EXPECT_EQ(recording.Calls(), (Calls{"GdipDisposeImage(img2)", "GdipFree(mem2)"}));
}

// The copy's lastStatus is the original's after the copy: a refused copy
// is recorded in both, an earlier failure of the original carries over.
TEST_F(GdipHolderTest, CloneStatusIsTheOriginalsAfterTheCopy) {
  {
    CallRecording recording;
    GdipBitmapHolder original(4, 3, PixelFormat24bppRGB);
    recording.Fail(PlatformCall::GdipCloneImage, 0, OutOfMemory);
    std::unique_ptr<GdipImageHolder> copy(original.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->image, nullptr);
    EXPECT_EQ(copy->lastStatus, OutOfMemory);
    EXPECT_EQ(original.lastStatus, OutOfMemory);
  }
  {
    GdipBitmapHolder original(4, 3, PixelFormat24bppRGB);
    original.Record(Win32Error);
    std::unique_ptr<GdipImageHolder> copy(original.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->image, nullptr);
    EXPECT_EQ(copy->lastStatus, Win32Error);
  }
}

// Without memory for the new holder Clone returns null and does not keep
// the copy it made.
TEST_F(GdipHolderTest, CloneWithoutMemoryReturnsNullAndDisposesTheCopy) {
  CallRecording recording;
  GdipBitmapHolder original(4, 3, PixelFormat24bppRGB);
  recording.Clear();
  recording.Fail(PlatformCall::GdipAlloc, 0);
  EXPECT_EQ(original.Clone(), nullptr);
  EXPECT_EQ(recording.Calls(),
            (Calls{"GdipCloneImage(img1) -> img2 status 0", Alloc(sizeof(GdipImageHolder), "null"),
                   "GdipDisposeImage(img2)"}));
}

}  // namespace
}  // namespace corvantis::testing
