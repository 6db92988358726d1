// The soak's oracle against the shared one where both apply, and on the
// buffers the shared one does not make: a connection's buffer that no
// longer fits the output size, and a filter scaling at a pixel size the
// input does not have.
#include <gtest/gtest.h>

#include "tests/filter/core_reference.h"
#include "tests/hardening/soak/frame_oracle.h"

namespace corvantis::testing {
namespace {

FilterModel StateOf(const FrameSetup& s) {
  FilterModel state;
  state.outWidth = s.outWidth;
  state.outHeight = s.outHeight;
  state.flag = s.flag;
  state.method = s.method;
  state.storedBytesPerPixel = s.bytesPerPixel;
  state.input = {s.bytesPerPixel, s.inWidth, s.inHeight};
  state.output = {true, OutputStrideOf(s), s.flip, OutputBytesOf(s), 1};
  state.bppChoices = 1u << s.bytesPerPixel;
  return state;
}

const FrameSetup kSetups[] = {
    {3, 8, 6, 10, 4, 10, false, 0, 10}, {3, 8, 6, 10, 4, 12, true, 2, 11},
    {4, 8, 6, 10, 4, 10, false, 3, 11}, {4, 17, 9, 6, 7, 7, true, 1, 8},
    {3, 17, 9, 17, 9, 17, false, 0, 4}, {4, 12, 10, 5, 3, 5, false, 5, 10},
};

TEST(SoakOracle, EqualsTheSharedOracleForAConnectionOfTheOutputSize) {
  for (const FrameSetup& s : kSetups) {
    const std::vector<BYTE> input = PatternFrame(InputBytesOf(s), 5);
    EXPECT_EQ(ExpectedFrame(StateOf(s), s.bytesPerPixel, input), CoreFrame(s, input, true, 0xFF))
        << Describe(StateOf(s));
  }
}

TEST(SoakOracle, ABufferTooSmallForTheNewSizeStaysCleared) {
  // Connected for 10 x 4 RGB24 (120 bytes); the size is now 12 x 5.
  const FrameSetup connected = {3, 8, 6, 10, 4, 10, false, 0, 10};
  FilterModel state = StateOf(connected);
  state.outWidth = 12;
  state.outHeight = 5;
  const std::vector<BYTE> input = PatternFrame(InputBytesOf(connected), 1);
  EXPECT_EQ(ExpectedFrame(state, 3, input), std::vector<BYTE>(120, 0));
}

TEST(SoakOracle, ASmallerSizeIsWrittenAtTheConnectionsPitch) {
  // Connected for 10 x 4 RGB24 (pitch 30, 120 bytes); the size is now 4 x 2:
  // the two rows of a 4 x 2 frame at pitch 30, the rest cleared.
  const FrameSetup connected = {3, 8, 6, 10, 4, 10, false, 0, 10};
  FilterModel state = StateOf(connected);
  state.outWidth = 4;
  state.outHeight = 2;
  const std::vector<BYTE> input = PatternFrame(InputBytesOf(connected), 2);
  std::vector<BYTE> expected = CoreFrame({3, 8, 6, 4, 2, 10, false, 0, 10}, input, true, 0xFF);
  expected.resize(120, 0);
  EXPECT_EQ(ExpectedFrame(state, 3, input), expected);
}

TEST(SoakOracle, FourBytePixelsOverAnRgb24InputAreNotScaled) {
  // The last input row holds 24 bytes, not the 32 four-byte pixels need.
  const FrameSetup connected = {3, 8, 6, 10, 4, 10, false, 0, 11};
  const std::vector<BYTE> input = PatternFrame(InputBytesOf(connected), 3);
  EXPECT_EQ(ExpectedFrame(StateOf(connected), 4, input), std::vector<BYTE>(120, 0));
}

}  // namespace
}  // namespace corvantis::testing
