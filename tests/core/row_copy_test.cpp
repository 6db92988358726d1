// The engine's row copy at every level that runs here: exactly the bytes of
// the run, none before it and none past it (the guarded buffers fault on a
// byte past either end); over frame rows, the bytes of CopyRows.
#include "core/fast/row_copy.h"

#include "core/fast/level_pick.h"
#include "core/copy_rows.h"
#include "core/fast/level_pick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/memory/guarded_block.h"

namespace corvantis {
namespace {

using testing::GuardedBlock;

constexpr size_t kFront = 64;  // destination bytes before the run, never written

// Lengths around every register width and its multiples, and row-sized runs.
constexpr size_t kLengths[] = {0,  1,  2,  3,  4,  5,  7,  8,   9,   15,  16,   17,   31,
                               32, 33, 47, 63, 64, 65, 96, 127, 128, 129, 255, 900, 5760};

TEST(RowCopy, CopiesTheRunAndNothingElseAtEveryLevel) {
  for (SimdLevel level : kSimdLevels) {
    if (!SimdLevelRuns(level)) continue;
    const RowCopyFunction copy = RowCopyFor(level);
    for (size_t n : kLengths) {
      // The source ends where its guard begins; so does the destination.
      GuardedBlock src(n, 0);
      for (size_t k = 0; k < n; ++k) src.data()[k] = static_cast<uint8_t>(k * 7 + 1);
      for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
        GuardedBlock dst(kFront + n, fill);
        copy(dst.data() + kFront, src.data(), n);
        std::vector<uint8_t> expected(kFront + n, fill);
        std::copy(src.data(), src.data() + n, expected.begin() + kFront);
        EXPECT_EQ(dst.Copy(), expected) << SimdLevelName(level) << ", " << n << " bytes";
      }
    }
  }
}

struct FrameCase {
  int32_t srcPitch, dstPitch;
  uint32_t bytesPerRow;
  int32_t rows;
};

// One block (equal pitches), rows with gaps on either side, short rows, no
// rows and no bytes.
constexpr FrameCase kFrames[] = {
    {960, 960, 960, 7}, {964, 1000, 960, 5}, {40, 33, 33, 9}, {7, 5, 5, 3}, {64, 64, 64, 0},
    {64, 64, 0, 4},
};

TEST(RowCopy, FrameRowsAreThoseOfCopyRowsAtEveryLevel) {
  for (SimdLevel level : kSimdLevels) {
    if (!SimdLevelRuns(level)) continue;
    for (const FrameCase& c : kFrames) {
      const size_t inBytes =
          c.rows > 0 ? static_cast<size_t>(c.rows - 1) * c.srcPitch + c.bytesPerRow : 0;
      const size_t outBytes =
          c.rows > 0 ? static_cast<size_t>(c.rows - 1) * c.dstPitch + c.bytesPerRow : 0;
      GuardedBlock src(inBytes, 0);
      for (size_t k = 0; k < inBytes; ++k) src.data()[k] = static_cast<uint8_t>(k * 13 + 5);
      for (bool flip : {false, true}) {
        // Two fills: a row byte left unwritten shows under one of them.
        for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
          std::vector<uint8_t> expected(outBytes, fill);
          CopyRows(src.data(), c.srcPitch, expected.data(), c.dstPitch, c.bytesPerRow, c.rows,
                   flip);
          GuardedBlock dst(outBytes, fill);
          CopyRowsAt(level, src.data(), c.srcPitch, dst.data(), c.dstPitch, c.bytesPerRow, c.rows,
                     flip);
          EXPECT_EQ(dst.Copy(), expected)
              << SimdLevelName(level) << ", pitches " << c.srcPitch << "/" << c.dstPitch << ", "
              << c.bytesPerRow << " bytes, flip " << flip;
        }
      }
    }
  }
}

// The picker says which level served each copy: SSSE3 has none of its
// own (the SSE2 one serves it); a fast level's copy is not the C one.
TEST(RowCopy, FastLevelsHaveTheirOwnCopy) {
  struct Served {
    SimdLevel level, served;
  };
  constexpr Served kServed[] = {{SimdLevel::kC, SimdLevel::kC},
                                {SimdLevel::kSSE2, SimdLevel::kSSE2},
                                {SimdLevel::kSSSE3, SimdLevel::kSSE2},
                                {SimdLevel::kAVX2, SimdLevel::kAVX2},
                                {SimdLevel::kAVX512, SimdLevel::kAVX2}};
  const RowCopyFunction c = RowCopyFor(SimdLevel::kC);
  for (const Served& s : kServed) {
    if (!SimdLevelRuns(s.level)) continue;
    const Picked<RowCopyFunction> copy = Pick(s.level, &RowCopyKernels::copy);
    EXPECT_EQ(copy.level, s.served) << SimdLevelName(s.level);
    EXPECT_EQ(copy.row, RowCopyFor(s.level)) << SimdLevelName(s.level);
    if (s.level != SimdLevel::kC) {
      EXPECT_NE(copy.row, c) << SimdLevelName(s.level);
    }
  }
}

}  // namespace
}  // namespace corvantis
