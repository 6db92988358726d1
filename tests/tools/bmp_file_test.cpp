/*
 * Checks the BMP writer and reader against each other and against bytes worked out by hand. One
 * test fixes the written layout byte for byte, which gives the round trips something firm to stand
 * on. The others encode a pattern image, cut or patch the file at known header offsets, and decode
 * it again. The result must be either the same picture or a refusal with a reason.
 */
#include "tools/bmp_file.h"

#include "core/frame_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/tools/core_oracle.h"

namespace corvantis::host {
namespace {

using testing::DisplayBytes;
using testing::PatternImage;

// Writes low byte first whatever the host's byte order. The bytes must already exist, since
// operator[] neither grows the vector nor checks the range. A height of -2 becomes FE FF FF FF.
void PutU32(std::vector<uint8_t>& file, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void PutU16(std::vector<uint8_t>& file, size_t at, uint16_t value) {
  file[at] = static_cast<uint8_t>(value);
  file[at + 1] = static_cast<uint8_t>(value >> 8);
}

TEST(BmpFile, WritesAHandCheckedTwentyFourBitFile) {
  // 2 x 2: display top row (1,2,3)(4,5,6), bottom row (7,8,9)(10,11,12).
  Image image;
  ASSERT_TRUE(AllocateImage(2, 2, 3, &image));
  const uint8_t top[6] = {1, 2, 3, 4, 5, 6}, bottom[6] = {7, 8, 9, 10, 11, 12};
  std::memcpy(image.MutableDisplayRow(0), top, 6);
  std::memcpy(image.MutableDisplayRow(1), bottom, 6);
  // Each 6-byte row is padded to 8, so the image size is 2 * 8 = 16 and the file size 14 + 40 + 16
  // = 70.
  const std::vector<uint8_t> expected = {
      'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,              // file header
      40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,            // size, w, h, planes, bits
      0, 0, 0, 0, 16, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0,  // BI_RGB, image size, dpi
      0, 0, 0, 0, 0, 0, 0, 0,                                      // colours
      7, 8, 9, 10, 11, 12, 0, 0,                                   // bottom row first, padded
      1, 2, 3, 4, 5, 6, 0, 0};
  EXPECT_EQ(EncodeBmp(image), expected);
}

TEST(BmpFile, RoundTripsEveryByteInBothDepthsAndOrientations) {
  // Five 24-bit pixels make 15 bytes and one makes 3, so these rows need padding; 32-bit rows
  // never do.
  static const struct {
    int32_t width, height, bytesPerPixel;
    bool topDown;
  } kCases[] = {{5, 3, 3, false}, {5, 3, 3, true}, {4, 2, 4, false}, {3, 4, 4, true}, {1, 1, 3, false}};
  for (const auto& c : kCases) {
    Image image = PatternImage(c.width, c.height, c.bytesPerPixel, 7);
    if (c.topDown) {
      // The same picture held top-down with packed rows, as an output frame.
      Image flipped;
      flipped.width = c.width;
      flipped.height = c.height;
      flipped.bytesPerPixel = c.bytesPerPixel;
      // Packed rows: 15 bytes for the 5-pixel case, where the file needs 16. The encoder must step
      // by the image's own stride and add the padding itself.
      flipped.stride = c.width * c.bytesPerPixel;
      flipped.topDown = true;
      flipped.pixels = DisplayBytes(image);
      image = flipped;
    }
    const std::vector<uint8_t> file = EncodeBmp(image);
    Image decoded;
    std::string error;
    ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &decoded, &error)) << error;
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
    EXPECT_EQ(decoded.bytesPerPixel, c.bytesPerPixel);
    EXPECT_FALSE(decoded.topDown);
    EXPECT_EQ(decoded.stride, DibStride(8 * c.bytesPerPixel, c.width));
    // Compared in display order, because the raw buffers may differ in both row order and stride.
    EXPECT_EQ(DisplayBytes(decoded), DisplayBytes(image));
  }
}

TEST(BmpFile, TurnsATopDownFileOverAndKeepsTheFourthByte) {
  Image image = PatternImage(3, 2, 4, 3);
  std::vector<uint8_t> file = EncodeBmp(image);
  // Make the file top-down: negative height, rows swapped.
  PutU32(file, 22, static_cast<uint32_t>(-2));
  // The rows are copied out first, since the first memcpy below overwrites the bottom row. A row
  // is 3 * 4 = 12 bytes without padding, so the second starts at 54 + 12 = 66.
  std::vector<uint8_t> rows(file.begin() + 54, file.end());
  std::memcpy(file.data() + 54, rows.data() + 12, 12);
  std::memcpy(file.data() + 66, rows.data(), 12);
  Image decoded;
  std::string error;
  ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &decoded, &error)) << error;
  // Compares the raw buffers, so storage order and the fourth byte of each pixel must match too,
  // not just the visible colours.
  EXPECT_EQ(decoded.pixels, image.pixels);
}

TEST(BmpFile, RefusesEveryTruncationOfAValidFile) {
  const std::vector<uint8_t> file = EncodeBmp(PatternImage(5, 3, 3, 1));
  for (size_t length = 0; length < file.size(); ++length) {
    // A copy of exactly `length` bytes, so a read past it leaves the block.
    std::vector<uint8_t> cut(file.begin(), file.begin() + length);
    Image decoded;
    // A marker value: a refused file must leave the caller's image as it was.
    decoded.width = 99;
    std::string error;
    EXPECT_FALSE(DecodeBmp(cut.data(), cut.size(), &decoded, &error)) << length;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(decoded.width, 99);
  }
}

TEST(BmpFile, RefusesHostileHeadersWithAReason) {
  // Each case spoils one field of a valid 5 x 3, 24-bit file of 54 + 3 * 16 = 102 bytes. Offset 53
  // lies inside the headers, and offset 60 needs 60 + 48 = 108 bytes. Height 4 needs 54 + 64 =
  // 118, and 32 bits per pixel needs 54 + 60 = 114. Height 0x80000000 has no positive 32-bit
  // counterpart.
  static const struct {
    size_t at;
    int bytes;  // 2 or 4
    uint32_t value;
    const char* error;
  } kCases[] = {
      {0, 2, 0x4142, "not a BMP file"},
      {10, 4, 53, "BMP file truncated or its pixel offset is bad"},
      {10, 4, 0xFFFFFFF0u, "BMP file truncated or its pixel offset is bad"},
      {10, 4, 60, "BMP file truncated or its pixel offset is bad"},
      {14, 4, 12, "BMP file has an OS/2 header of 12 bytes, which is not read"},
      {14, 4, 0xFFFFFFFFu, "BMP info header has a bad size"},
      {18, 4, 0, "BMP file has a bad size 0 x 3"},
      {18, 4, 0x80000000u, "BMP file has a bad size -2147483648 x 3"},
      {18, 4, 65536, "BMP file has a bad size 65536 x 3"},
      {22, 4, 0x80000000u, "BMP file has a bad size 5 x 2147483648"},
      {22, 4, 0, "BMP file has a bad size 5 x 0"},
      {22, 4, 4, "BMP file truncated or its pixel offset is bad"},
      {22, 4, 65535, "BMP file truncated or its pixel offset is bad"},
      {26, 2, 2, "BMP file has a plane count other than 1"},
      {28, 2, 8, "BMP file has 8 bits per pixel but room for 0 of its 256 palette colours before its pixels"},
      {28, 2, 32, "BMP file truncated or its pixel offset is bad"},
      {30, 4, 1, "BMP file is RLE8-compressed (24 bits per pixel), which is not read: only uncompressed files and BI_BITFIELDS masks are"},
  };
  const std::vector<uint8_t> valid = EncodeBmp(PatternImage(5, 3, 3, 2));
  for (const auto& c : kCases) {
    std::vector<uint8_t> file = valid;
    // The width matters: a 4-byte write to the plane count at 26 would also overwrite the bit
    // depth at 28.
    if (c.bytes == 2) {
      PutU16(file, c.at, static_cast<uint16_t>(c.value));
    } else {
      PutU32(file, c.at, c.value);
    }
    Image decoded;
    std::string error;
    EXPECT_FALSE(DecodeBmp(file.data(), file.size(), &decoded, &error)) << c.error;
    // The exact text shows that the intended check refused the file, not some other one.
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace corvantis::host
