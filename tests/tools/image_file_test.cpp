/*
 * Writes pictures to a byte vector and reads them back through EncodeImage and DecodeImage. The
 * tests cover the PNG round trip, the choice of writer from the ending of the output name, and the
 * refusal of bytes that hold no picture, each with its error text where one is due.
 */
#include "tools/image_file.h"

#include <gtest/gtest.h>

#include "tests/tools/core_oracle.h"

namespace corvantis::host {
namespace {

using testing::DisplayBytes;
using testing::PatternImage;

TEST(ImageFile, PngKeepsEveryByteAndTheDepth) {
  for (int32_t bytesPerPixel : {3, 4}) {
    // Seven pixels of 3 bytes make 21 bytes, padded to a stride of 24, so this size also shows
    // whether padding gets mixed into the pixels.
    const Image image = PatternImage(7, 5, bytesPerPixel, 11);
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(EncodeImage(L"out.PNG", image, &png, &error)) << error;
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    Image decoded;
    ASSERT_TRUE(DecodeImage(png, &decoded, &error)) << error;
    EXPECT_EQ(decoded.bytesPerPixel, bytesPerPixel);
    EXPECT_EQ(decoded.stride, AlignedStride(7, bytesPerPixel));
    EXPECT_EQ(DisplayBytes(decoded), DisplayBytes(image));
  }
}

TEST(ImageFile, ChoosesTheWriterByExtension) {
  const Image image = PatternImage(2, 2, 3, 1);
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(EncodeImage(L"C:\\a.b\\frame.Bmp", image, &bytes, &error));
  EXPECT_EQ(bytes[0], 'B');
  // The dot belongs to a folder, so this name has no extension and must be refused.
  EXPECT_FALSE(EncodeImage(L"C:\\a.png\\frame", image, &bytes, &error));
  EXPECT_EQ(error, "cannot write 'C:\\a.png\\frame': the name must end in .bmp or .png");
  EXPECT_FALSE(EncodeImage(L"frame.jpg", image, &bytes, &error));
}

TEST(ImageFile, RefusesBytesThatAreNoPicture) {
  static const std::vector<uint8_t> kCases[] = {
      {},
      {'B'},
      {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0},  // a PNG signature, then nothing
      {'h', 'e', 'l', 'l', 'o'},
  };
  for (const std::vector<uint8_t>& bytes : kCases) {
    Image decoded;
    std::string error;
    EXPECT_FALSE(DecodeImage(bytes, &decoded, &error)) << bytes.size();
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace corvantis::host
