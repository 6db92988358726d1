// The engine's row copy at every level that runs here: exactly the bytes of
// the run, none before it and none past it (the guarded buffers fault on a
// byte past either end).
#include "core/fast/row_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "guarded_bytes.h"

namespace corvantis {
namespace {

using testing::GuardedBytes;

constexpr size_t kFront = 64;  // destination bytes before the run, never written

// Lengths around every register width and its multiples, and row-sized runs.
constexpr size_t kLengths[] = {0,  1,  2,  3,  4,  5,  7,  8,   9,   15,  16,   17,   31,
                               32, 33, 47, 63, 64, 65, 96, 127, 128, 129, 255, 900, 5760};

TEST(RowCopy, CopiesTheRunAndNothingElseAtEveryLevel) {
  for (SimdLevel level : {SimdLevel::kC, SimdLevel::kSSE2, SimdLevel::kSSSE3, SimdLevel::kAVX2}) {
    if (!SimdLevelRuns(level)) continue;
    const RowCopyFunction copy = RowCopyFor(level);
    for (size_t n : kLengths) {
      // The source ends where its guard begins; so does the destination.
      GuardedBytes src(n, 0);
      for (size_t k = 0; k < n; ++k) src.data()[k] = static_cast<uint8_t>(k * 7 + 1);
      for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
        GuardedBytes dst(kFront + n, fill);
        copy(dst.data() + kFront, src.data(), n);
        std::vector<uint8_t> expected(kFront + n, fill);
        for (size_t k = 0; k < n; ++k) expected[kFront + k] = src.data()[k];
        EXPECT_EQ(dst.Copy(), expected) << SimdLevelName(level) << ", " << n << " bytes";
      }
    }
  }
}

TEST(RowCopy, FastLevelsHaveTheirOwnCopy) {
  if (SimdLevelRuns(SimdLevel::kSSE2) && RowCopySSE2()) {
    EXPECT_EQ(RowCopyFor(SimdLevel::kSSE2), RowCopySSE2());
    EXPECT_NE(RowCopyFor(SimdLevel::kC), RowCopySSE2());
  }
  if (SimdLevelRuns(SimdLevel::kAVX2) && RowCopyAVX2()) {
    EXPECT_EQ(RowCopyFor(SimdLevel::kAVX2), RowCopyAVX2());
  }
}

}  // namespace
}  // namespace corvantis
