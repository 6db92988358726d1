// BMP files of every kind a user meets, made by hand: BI_BITFIELDS at 16 and
// 32 bits in each header, 16-bit BI_RGB and 1-, 4- and 8-bit palettes read
// to exact bytes; compressed kinds refused by name; headers whose sizes,
// offsets, masks and palette counts lie refused before a pixel is read, with
// nothing read past the file.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/memory/guarded_block.h"
#include "tests/tools/core_oracle.h"
#include "tools/bmp_file.h"
#include "tools/image_file.h"

namespace corvantis::host {
namespace {

using testing::DisplayBytes;

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kJpeg = 4, kAlphaBitfields = 6;

// Describes a file for MakeBmp. The cases fill it by position, so the order of the fields must not
// change without changing every case. Nothing ties the fields together: coloursUsed may differ
// from the palette's real length and rows need not match width or bits, which is how the refusal
// cases make headers that lie.
struct BmpLayout {
  uint32_t infoBytes = 40;
  int32_t width = 0, height = 0;  // height < 0: top-down
  uint16_t bits = 24;
  uint32_t compression = kRgb;
  std::vector<uint32_t> masks;    // in the header from 52 bytes on, else after it
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  uint32_t coloursUsed = 0;
  uint32_t gap = 0;               // bytes between palette and pixels
  std::vector<std::vector<uint8_t>> rows;  // in file order, unpadded
};

// Little-endian, like the file format. The target bytes must already be in the vector, so callers
// that append resize first. With bytes = 2 only the low half of the value is written.
void Put(std::vector<uint8_t>& file, size_t at, uint32_t value, int bytes = 4) {
  for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Builds the file front to back: headers, masks, palette, gap, pixels. The pixel offset and the
// file size can be filled in only once the parts before them are in place. The layout is written
// as given, without any check. The image size field at 34 stays 0.
std::vector<uint8_t> MakeBmp(const BmpLayout& layout) {
  std::vector<uint8_t> file(14 + layout.infoBytes, 0);
  file[0] = 'B';
  file[1] = 'M';
  Put(file, 14, layout.infoBytes);
  Put(file, 18, static_cast<uint32_t>(layout.width));
  Put(file, 22, static_cast<uint32_t>(layout.height));
  Put(file, 26, 1, 2);
  Put(file, 28, layout.bits, 2);
  Put(file, 30, layout.compression);
  Put(file, 38, 2835);
  Put(file, 42, 2835);
  Put(file, 46, layout.coloursUsed);
  // Only the longer headers have this field. It sits at 70, which is past the end of the 54 bytes
  // allocated for a 40-byte header.
  if (layout.infoBytes >= 108) Put(file, 14 + 56, 0x73524742);  // 'sRGB'
  for (size_t i = 0; i < layout.masks.size(); ++i) {
    // The first mask lands at byte 54 either way. What differs is whether the header's stated size
    // covers it: 52 bytes hold 40 + 3 * 4, so from there on the space is already allocated. After
    // a 40-byte header the masks are appended, which moves the palette and the pixels back.
    if (layout.infoBytes >= 52) {
      Put(file, 14 + 40 + 4 * i, layout.masks[i]);
    } else {
      file.resize(file.size() + 4);
      Put(file, file.size() - 4, layout.masks[i]);
    }
  }
  // A colour 0x00RRGGBB stored low byte first gives blue, green, red, zero: 0x102030 becomes 30 20
  // 10 00.
  for (uint32_t colour : layout.palette) {
    file.resize(file.size() + 4);
    Put(file, file.size() - 4, colour);
  }
  file.resize(file.size() + layout.gap, 0xEE);
  // Must come after the gap and before the rows, while the vector's size is still the pixel
  // offset. With a 40-byte header, three masks and a gap of 12 that is 54 + 12 + 12 = 78.
  Put(file, 10, static_cast<uint32_t>(file.size()));
  for (const std::vector<uint8_t>& row : layout.rows) {
    file.insert(file.end(), row.begin(), row.end());
    // The outer % 4 keeps a full row from gaining four bytes: a row of 3 gets 1, a row of 6 gets
    // 2, and a row of 4 gets (4 - 0) % 4 = 0.
    file.resize(file.size() + (4 - row.size() % 4) % 4, 0);
  }
  Put(file, 2, static_cast<uint32_t>(file.size()));
  return file;
}

// Little-endian values of `bytes` bytes each.
std::vector<uint8_t> LittleEndian(std::initializer_list<uint32_t> values, int bytes) {
  std::vector<uint8_t> out;
  for (uint32_t v : values) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  return out;
}
// Keeps the low 16 bits of each value: 0xF800 becomes 00 F8.
std::vector<uint8_t> Le16(std::initializer_list<uint32_t> values) { return LittleEndian(values, 2); }
std::vector<uint8_t> Le32(std::initializer_list<uint32_t> values) { return LittleEndian(values, 4); }

// 5 and 6 bits widened to 8 by repeating their top bits.
constexpr uint8_t Wide5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
// Maps the full range onto 0 to 255: 63 gives 252 | 3 = 255 and 32 gives 128 | 2 = 130. The
// argument must fit in 6 bits, as higher ones would spill into the cast.
constexpr uint8_t Wide6(uint32_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// All twelve channel values differ, so a wrong index or swapped channels cannot pass unnoticed.
const std::vector<uint32_t> kFourColours = {0x102030, 0x405060, 0x708090, 0xA0B0C0};

// Pairs a layout with the picture it must decode to. bytesPerPixel is the decoded depth, not the
// file's: 4 where an alpha mask is present, otherwise 3, even for 32-bit files.
struct KindCase {
  const char* name;
  BmpLayout layout;
  int32_t bytesPerPixel;
  std::vector<uint8_t> display;  // rows top first, packed, blue first
};

// Shared by the exact-bytes test and the truncation test, so a kind added here is also cut at
// every length and has its header bytes changed.
std::vector<KindCase> KindCases() {
  std::vector<KindCase> cases;
  // Masks in the order red, green, blue. Red is the highest of the three, so the bytes in the file
  // run blue, green, red.
  const std::vector<uint32_t> bgrx = {0x00FF0000, 0x0000FF00, 0x000000FF};
  // Two rows of two 32-bit pixels, bottom row first in the file.
  const std::vector<std::vector<uint8_t>> rows32 = {Le32({0x80112233, 0x00445566}),
                                                    Le32({0xFF778899, 0x01AABBCC})};
  // The second file row comes first, as it is the top one. 0xFF778899 is stored as 99 88 77 FF,
  // and its last byte is dropped because no mask covers it.
  const std::vector<uint8_t> shown32 = {0x99, 0x88, 0x77, 0xCC, 0xBB, 0xAA,
                                        0x33, 0x22, 0x11, 0x66, 0x55, 0x44};
  // With an alpha mask the fourth byte is kept as stored, even where it is 0.
  const std::vector<uint8_t> shown32Alpha = {0x99, 0x88, 0x77, 0xFF, 0xCC, 0xBB, 0xAA, 0x01,
                                             0x33, 0x22, 0x11, 0x80, 0x66, 0x55, 0x44, 0x00};
  cases.push_back({"32-bit BI_BITFIELDS, 40-byte header and masks after it",
                   {40, 2, 2, 32, kBitfields, bgrx, {}, 0, 0, rows32}, 3, shown32});
  std::vector<uint32_t> bgra = bgrx;
  bgra.push_back(0xFF000000);
  cases.push_back({"32-bit BI_BITFIELDS, V4 header with an alpha mask",
                   {108, 2, 2, 32, kBitfields, bgra, {}, 0, 0, rows32}, 4, shown32Alpha});
  cases.push_back({"32-bit BI_BITFIELDS, V5 header with an alpha mask",
                   {124, 2, 2, 32, kBitfields, bgra, {}, 0, 0, rows32}, 4, shown32Alpha});
  // A fourth mask of 0 means there is no alpha, so the picture comes out with 3 bytes per pixel
  // despite the long header.
  std::vector<uint32_t> noAlpha = bgrx;
  noAlpha.push_back(0);
  cases.push_back({"32-bit BI_BITFIELDS, V5 header without an alpha mask",
                   {124, 2, 2, 32, kBitfields, noAlpha, {}, 0, 0, rows32}, 3, shown32});
  // The same pixels under reversed masks: red of 0xFF778899 is now 0x99, so the output begins 77
  // 88 99. The 12 filler bytes move the pixels from 66 to 78, so a reader that ignores the stored
  // offset would show filler.
  cases.push_back({"32-bit BI_BITFIELDS, red in the low byte, bytes between masks and pixels",
                   {40, 2, 2, 32, kBitfields, {0x000000FF, 0x0000FF00, 0x00FF0000}, {}, 0, 12, rows32},
                   3,
                   {0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}});
  // 16 bits: 5-6-5 and 5-5-5, widened as their top bits repeat.
  cases.push_back({"16-bit BI_BITFIELDS 5-6-5",
                   {40, 3, 2, 16, kBitfields, {0xF800, 0x07E0, 0x001F}, {}, 0, 0,
                    {Le16({0xF800, 0x07E0, 0x001F}), Le16({0x8410, 0x0000, 0xFFFF})}},
                   3,
                   {Wide5(16), Wide6(32), Wide5(16), 0, 0, 0, 255, 255, 255,
                    0, 0, 255, 0, 255, 0, 255, 0, 0}});
  // No masks in the file, so the reader must supply 5-5-5 itself. 0x7C00 is full red, and 0x0421
  // has 1 in each channel, which widens to 8.
  cases.push_back({"16-bit BI_RGB (5-5-5)",
                   {40, 2, 1, 16, kRgb, {}, {}, 0, 0, {Le16({0x7C00, 0x0421})}},
                   3,
                   {0, 0, 255, Wide5(1), Wide5(1), Wide5(1)}});
  // A one-bit alpha widens to 0 or 255: 0xFC00 is opaque red, while 0x001F is blue with alpha 0.
  cases.push_back({"16-bit BI_BITFIELDS 1-5-5-5, V4 header with an alpha mask",
                   {108, 2, 1, 16, kBitfields, {0x7C00, 0x03E0, 0x001F, 0x8000}, {}, 0, 0,
                    {Le16({0xFC00, 0x001F})}},
                   4,
                   {0, 0, 255, 255, 255, 0, 0, 0}});
  // Palettes: 3 pixels a row, so rows are padded.
  cases.push_back({"8-bit palette of 4 colours, bottom-up",
                   {40, 3, 2, 8, kRgb, {}, kFourColours, 4, 0, {{0, 1, 2}, {3, 3, 0}}},
                   3,
                   {0xC0, 0xB0, 0xA0, 0xC0, 0xB0, 0xA0, 0x30, 0x20, 0x10,
                    0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x90, 0x80, 0x70}});
  // The same rows as the bottom-up case, but the negative height makes the first file row the top
  // one, so the expected rows swap. The pixels start at 54 + 16 + 8 = 78.
  cases.push_back({"8-bit palette of 4 colours, top-down, bytes before the pixels",
                   {40, 3, -2, 8, kRgb, {}, kFourColours, 4, 8, {{0, 1, 2}, {3, 3, 0}}},
                   3,
                   {0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x90, 0x80, 0x70,
                    0xC0, 0xB0, 0xA0, 0xC0, 0xB0, 0xA0, 0x30, 0x20, 0x10}});
  // Greys whose hex digits repeat the index: entry 1 is 0x111111 and entry 15 is 0xFFFFFF.
  std::vector<uint32_t> sixteen(16, 0);
  for (uint32_t i = 0; i < 16; ++i) sixteen[i] = i * 0x111111;
  // A count of 0 stands for the full 16 entries. The high half of a byte is the left pixel, so 1F
  // A0 reads as 1, 15, 10 and the last half byte is unused.
  cases.push_back({"4-bit palette of 16 colours (the count left 0), odd width",
                   {40, 3, 1, 4, kRgb, {}, sixteen, 0, 0, {{0x1F, 0xA0}}},
                   3,
                   {0x11, 0x11, 0x11, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA}});
  // The highest bit is the leftmost pixel: 0xA5 is 1 0 1 0 0 1 0 1, and the ninth pixel is the top
  // bit of 0x80. The other seven bits of that byte belong to no pixel. The palette starts after
  // the long header, at 14 + 124 = 138.
  cases.push_back({"1-bit palette, 9 pixels across two bytes, V5 header",
                   {124, 9, 1, 1, kRgb, {}, {0x000000, 0xFFFFFF}, 2, 0, {{0xA5, 0x80}}},
                   3,
                   {255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0,
                    255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255}});
  return cases;
}

TEST(BmpKinds, ReadsEveryKindToExactBytes) {
  for (const KindCase& c : KindCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = MakeBmp(c.layout);
    // The block is exactly as long as the file, so a read past the end faults instead of quietly
    // returning stray heap bytes.
    corvantis::testing::GuardedBlock guarded(file.size(), 0);
    std::memcpy(guarded.data(), file.data(), file.size());
    Image decoded;
    std::string error;
    ASSERT_TRUE(DecodeBmp(guarded.data(), guarded.size(), &decoded, &error)) << error;
    EXPECT_EQ(decoded.width, c.layout.width);
    EXPECT_EQ(decoded.height, c.layout.height < 0 ? -c.layout.height : c.layout.height);
    EXPECT_EQ(decoded.bytesPerPixel, c.bytesPerPixel);
    // Holds for the top-down case too: the reader turns its rows over, and the height comes back
    // positive.
    EXPECT_FALSE(decoded.topDown);
    EXPECT_EQ(DisplayBytes(decoded), c.display);
    // The same through the picture reader every command uses.
    Image viaFile;
    ASSERT_TRUE(DecodeImage(file, &viaFile, &error)) << error;
    EXPECT_EQ(DisplayBytes(viaFile), c.display);
  }
}

TEST(BmpKinds, RefusesWhatItDoesNotReadAndHeadersThatLie) {
  const std::vector<uint32_t> bgrx = {0x00FF0000, 0x0000FF00, 0x000000FF};
  // The bottom row comes first, so the picture's pixel 0,0 is the 3 in the second row. The palette
  // cases below depend on that.
  const std::vector<std::vector<uint8_t>> rows8 = {{0, 1, 2}, {3, 3, 0}};
  const std::vector<std::vector<uint8_t>> rows32 = {Le32({1, 2}), Le32({3, 4})};
  struct Refusal {
    BmpLayout layout;
    const char* error;
  };
  // Most cases break one rule and keep the rest plausible, so the message names the broken one.
  // The JPEG case has 0 bits per pixel and is still refused for its compression, so that is judged
  // before the depth. The alpha mask 0xFF800000 is 9 bits wide and also overlaps red. Five palette
  // colours need 20 bytes where 16 lie before the pixels. With a count of 3, index 3 is refused
  // although a fourth entry is stored.
  const Refusal kCases[] = {
      {{40, 3, 2, 8, kRle8, {}, kFourColours, 4, 0, rows8},
       "BMP file is RLE8-compressed (8 bits per pixel), which is not read: only uncompressed "
       "files and BI_BITFIELDS masks are"},
      {{40, 3, 2, 4, kRle4, {}, kFourColours, 4, 0, rows8},
       "BMP file is RLE4-compressed (4 bits per pixel), which is not read: only uncompressed "
       "files and BI_BITFIELDS masks are"},
      {{40, 2, 2, 0, kJpeg, {}, {}, 0, 0, rows32},
       "BMP file holds a JPEG picture (0 bits per pixel), which is not read: only uncompressed "
       "files and BI_BITFIELDS masks are"},
      {{40, 2, 2, 32, kAlphaBitfields, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, 0, 0, rows32},
       "BMP file has BI_ALPHABITFIELDS masks (32 bits per pixel), which is not read: only "
       "uncompressed files and BI_BITFIELDS masks are"},
      {{40, 2, 2, 2, kRgb, {}, kFourColours, 4, 0, rows8},
       "BMP file has 2 bits per pixel (1, 4, 8, 16, 24 or 32 are read)"},
      {{40, 2, 2, 24, kBitfields, bgrx, {}, 0, 0, rows32},
       "BMP file has BI_BITFIELDS masks at 24 bits per pixel (16 or 32 are read)"},
      {{56, 2, 2, 32, kBitfields, {0xFF0000, 0xFF00, 0xFF, 0}, {}, 0, 0, rows32},
       "BMP file has BI_BITFIELDS masks in a header of 56 bytes, which is not read"},
      // Masks: empty, overlapping, in pieces, too wide, outside the pixel.
      {{40, 2, 2, 32, kBitfields, {0, 0xFF00, 0xFF}, {}, 0, 0, rows32},
       "BMP file has colour masks that are not read (red 0x00000000, green 0x0000FF00, blue "
       "0x000000FF, alpha 0x00000000): each must be one run of 1 to 8 bits of the 32-bit pixel, "
       "apart from the others"},
      {{40, 2, 2, 32, kBitfields, {0xFF, 0xFF, 0xFF}, {}, 0, 0, rows32},
       "BMP file has colour masks that are not read (red 0x000000FF, green 0x000000FF, blue "
       "0x000000FF, alpha 0x00000000): each must be one run of 1 to 8 bits of the 32-bit pixel, "
       "apart from the others"},
      {{40, 2, 2, 32, kBitfields, {0xF0F00000, 0xFF00, 0xFF}, {}, 0, 0, rows32},
       "BMP file has colour masks that are not read (red 0xF0F00000, green 0x0000FF00, blue "
       "0x000000FF, alpha 0x00000000): each must be one run of 1 to 8 bits of the 32-bit pixel, "
       "apart from the others"},
      {{40, 2, 2, 32, kBitfields, {0x3FF00000, 0xFFC00, 0x3FF}, {}, 0, 0, rows32},
       "BMP file has colour masks that are not read (red 0x3FF00000, green 0x000FFC00, blue "
       "0x000003FF, alpha 0x00000000): each must be one run of 1 to 8 bits of the 32-bit pixel, "
       "apart from the others"},
      {{40, 2, 2, 16, kBitfields, {0xF80000, 0x07E0, 0x001F}, {}, 0, 0, rows32},
       "BMP file has colour masks that are not read (red 0x00F80000, green 0x000007E0, blue "
       "0x0000001F, alpha 0x00000000): each must be one run of 1 to 8 bits of the 16-bit pixel, "
       "apart from the others"},
      {{108, 2, 2, 32, kBitfields, {0xFF0000, 0xFF00, 0xFF, 0xFF800000}, {}, 0, 0, rows32},
       "BMP file has colour masks that are not read (red 0x00FF0000, green 0x0000FF00, blue "
       "0x000000FF, alpha 0xFF800000): each must be one run of 1 to 8 bits of the 32-bit pixel, "
       "apart from the others"},
      // Palettes that lie.
      {{40, 3, 2, 8, kRgb, {}, kFourColours, 300, 0, rows8},
       "BMP file says its palette has 300 colours, more than 8 bits per pixel can name"},
      {{40, 3, 2, 4, kRgb, {}, kFourColours, 17, 0, rows8},
       "BMP file says its palette has 17 colours, more than 4 bits per pixel can name"},
      {{40, 3, 2, 8, kRgb, {}, kFourColours, 5, 0, rows8},
       "BMP file has 8 bits per pixel but room for 4 of its 5 palette colours before its pixels"},
      {{40, 3, 2, 8, kRgb, {}, kFourColours, 0, 0, rows8},
       "BMP file has 8 bits per pixel but room for 4 of its 256 palette colours before its "
       "pixels"},
      {{40, 3, 2, 8, kRgb, {}, kFourColours, 3, 4, rows8},
       "BMP pixel 0,0 names colour 3 of a palette of 3"},
      {{40, 3, 2, 1, kRgb, {}, {0, 0xFFFFFF}, 1, 0, {{0x40}, {0x00}}},
       "BMP pixel 1,1 names colour 1 of a palette of 1"},
  };
  for (const Refusal& c : kCases) {
    SCOPED_TRACE(c.error);
    const std::vector<uint8_t> file = MakeBmp(c.layout);
    corvantis::testing::GuardedBlock guarded(file.size(), 0);
    std::memcpy(guarded.data(), file.data(), file.size());
    Image decoded;
    // A marker: it must survive the refusal, so a failed decode leaves the output alone.
    decoded.width = 99;
    std::string error;
    EXPECT_FALSE(DecodeBmp(guarded.data(), guarded.size(), &decoded, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(decoded.width, 99);
  }
}

TEST(BmpKinds, NoTruncationOrHeaderByteReadsPastTheFile) {
  // Every kind cut at every length, and every header, mask and palette byte
  // set to 0x00, 0x01, 0x7F, 0x80 and 0xFF: a clear refusal or a picture, and
  // no read past the end (the file ends at an inaccessible page).
  for (const KindCase& c : KindCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = MakeBmp(c.layout);
    // Reads just the low two bytes of the four-byte offset. That is enough here, as the largest
    // offset among the kinds is 138 + 8 = 146; a layout with pixels beyond 65535 would need all
    // four.
    const size_t pixelOffset = file[10] | (file[11] << 8);
    // Stops one byte short of the whole file. Even a cut that loses only the last row's padding
    // must be refused.
    for (size_t length = 0; length < file.size(); ++length) {
      corvantis::testing::GuardedBlock cut(length, 0);
      // An empty cut has nothing to copy, and skipping it avoids relying on the pointer of an
      // empty block.
      if (length > 0) std::memcpy(cut.data(), file.data(), length);
      Image decoded;
      std::string error;
      EXPECT_FALSE(DecodeBmp(cut.data(), cut.size(), &decoded, &error)) << length;
      EXPECT_FALSE(error.empty());
    }
    // Starts after the two signature bytes, since changing those would end the decode before the
    // other fields are looked at. It ends at the pixels, so masks, palette and gap are covered
    // too.
    for (size_t at = 2; at < pixelOffset; ++at) {
      for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        // A new copy for each value, so exactly one byte differs from the valid file.
        corvantis::testing::GuardedBlock hostile(file.size(), 0);
        std::memcpy(hostile.data(), file.data(), file.size());
        hostile.data()[at] = value;
        Image decoded;
        std::string error;
        // Either outcome is allowed, because some changes still describe a readable picture. A
        // refusal must give a reason, and a picture must be consistent in itself.
        if (!DecodeBmp(hostile.data(), hostile.size(), &decoded, &error)) {
          EXPECT_FALSE(error.empty()) << at;
        } else {
          EXPECT_TRUE(ImageFits(decoded.width, decoded.height, decoded.bytesPerPixel)) << at;
          // Both factors are widened before multiplying, so the expected size cannot overflow
          // 32-bit arithmetic when a changed byte makes the picture large.
          EXPECT_EQ(decoded.pixels.size(),
                    static_cast<size_t>(decoded.stride) * static_cast<size_t>(decoded.height));
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvantis::host
