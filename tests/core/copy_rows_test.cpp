#include "core/copy_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace corvantis {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kSkipped = 0xF0;  // source bytes past a row's end
constexpr uint8_t kPad = 0xEE;      // destination bytes no row may touch
constexpr size_t kGuard = 16;       // pad before and after the rows

// Exactly the bytes the rows span, so the sanitizer sees any read past the
// last row. Row bytes stay below 0xC0; the pitch tail holds kSkipped.
Bytes SourceRows(int32_t pitch, uint32_t bytesPerRow, int32_t rows) {
  Bytes src(size_t(rows - 1) * pitch + bytesPerRow, kSkipped);
  for (int32_t k = 0; k < rows; ++k)
    for (uint32_t c = 0; c < bytesPerRow; ++c)
      src[size_t(k) * pitch + c] = uint8_t((k * 37 + c * 11) % 0xC0);
  return src;
}

TEST(CopyRows, ThreeRowsInOrderAndFlipped) {
  // Source pitch 4, destination pitch 5, 3 bytes per row.
  const Bytes src = {0x10, 0x11, 0x12, kSkipped, 0x20, 0x21, 0x22, kSkipped, 0x30, 0x31, 0x32};
  const uint8_t f = 0xCD;
  struct Case {
    bool flip;
    Bytes expected;
  };
  const Case cases[] = {
      {false, {0x10, 0x11, 0x12, f, f, 0x20, 0x21, 0x22, f, f, 0x30, 0x31, 0x32}},
      {true, {0x30, 0x31, 0x32, f, f, 0x20, 0x21, 0x22, f, f, 0x10, 0x11, 0x12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flip " << c.flip);
    Bytes dst(13, f);
    CopyRows(src.data(), 4, dst.data(), 5, 3, 3, c.flip);
    EXPECT_EQ(dst, c.expected);
  }
}

struct PitchCase {
  int32_t srcPitch;
  int32_t dstPitch;
  uint32_t bytesPerRow;
  int32_t rows;
  bool flip;
};

// A 301-pixel RGB24 row: 4-byte aligned input, packed or wider output.
const PitchCase kPitchCases[] = {
    {904, 903, 903, 3, false}, {904, 903, 903, 3, true},  {904, 906, 903, 3, false},
    {904, 906, 903, 3, true},  {903, 904, 903, 2, false}, {16, 16, 16, 4, false},
    {16, 16, 16, 4, true},     {16, 16, 12, 4, false},    {8, 8, 8, 1, true},
};

TEST(CopyRows, CopiesEachRowAndNothingElse) {
  for (const PitchCase& c : kPitchCases) {
    SCOPED_TRACE(::testing::Message() << "pitches " << c.srcPitch << "/" << c.dstPitch << ", "
                                      << c.bytesPerRow << " bytes x " << c.rows
                                      << " rows, flip " << c.flip);
    const Bytes src = SourceRows(c.srcPitch, c.bytesPerRow, c.rows);
    const size_t span = size_t(c.rows - 1) * c.dstPitch + c.bytesPerRow;
    Bytes dst(kGuard + span + kGuard, kPad);
    CopyRows(src.data(), c.srcPitch, dst.data() + kGuard, c.dstPitch, c.bytesPerRow, c.rows,
             c.flip);

    Bytes expected(dst.size(), kPad);
    for (int32_t k = 0; k < c.rows; ++k) {
      const int32_t row = c.flip ? c.rows - 1 - k : k;
      std::memcpy(&expected[kGuard + size_t(row) * c.dstPitch], &src[size_t(k) * c.srcPitch],
                  c.bytesPerRow);
    }
    EXPECT_EQ(dst, expected);
  }
}

TEST(CopyRows, BlockCopyEqualsRowByRow) {
  // Pitches equal to the row: one block. One row per call: the row loop.
  const int32_t pitch = 12, rows = 5;
  const Bytes src = SourceRows(pitch, pitch, rows);
  Bytes block(kGuard + src.size() + kGuard, kPad);
  CopyRows(src.data(), pitch, block.data() + kGuard, pitch, pitch, rows, false);
  Bytes byRow(block.size(), kPad);
  for (int32_t k = 0; k < rows; ++k) {
    CopyRows(src.data() + k * pitch, pitch + 4, byRow.data() + kGuard + k * pitch, pitch + 1,
             pitch, 1, false);
  }
  EXPECT_EQ(block, byRow);
  Bytes expected(block.size(), kPad);
  for (size_t i = 0; i < src.size(); ++i) expected[kGuard + i] = src[i];
  EXPECT_EQ(block, expected);
}

TEST(CopyRows, NoRowsOrNoBytesWriteNothing) {
  const int32_t counts[] = {0, -1, -3, std::numeric_limits<int32_t>::min()};
  const Bytes src(64, 0x42);
  for (int32_t rows : counts) {
    for (bool flip : {false, true}) {
      for (int32_t pitch : {16, 20}) {
        SCOPED_TRACE(::testing::Message() << rows << " rows, pitch " << pitch << ", flip "
                                          << flip);
        Bytes dst(64, kPad);
        CopyRows(src.data(), pitch, dst.data(), pitch, 16, rows, flip);
        EXPECT_EQ(dst, Bytes(64, kPad));
      }
    }
  }
  for (bool flip : {false, true}) {
    Bytes dst(64, kPad);
    CopyRows(src.data(), 16, dst.data(), 16, 0, 4, flip);
    EXPECT_EQ(dst, Bytes(64, kPad)) << "0 bytes per row, flip " << flip;
  }
}

}  // namespace
}  // namespace corvantis
