#include "tests/hardening/lifetime/frame_oracle.h"

#include <algorithm>

namespace corvantis::testing {
namespace {

::testing::AssertionResult SameBytes(const std::vector<BYTE>& frame,
                                     const std::vector<BYTE>& expected, const char* whose) {
  for (size_t i = 0; i < frame.size(); ++i) {
    if (frame[i] != expected[i]) {
      return ::testing::AssertionFailure() << "byte " << i << " is " << int{frame[i]} << ", "
                                           << whose << " " << int{expected[i]};
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

FrameOracle::FrameOracle() : firstFrames_(kSettingCount), seen_(kSettingCount, false) {
  for (int i = 0; i < kSettingCount; ++i) {
    firstFrames_[static_cast<size_t>(i)].resize(
        static_cast<size_t>(OutputBytesOf(SettingOfIndex(i).setup)));
  }
}

::testing::AssertionResult FrameOracle::Check(const CycleSetting& setting,
                                              const std::vector<BYTE>& input,
                                              const std::vector<BYTE>& frame) {
  const FrameSetup& s = setting.setup;
  if (frame.size() != static_cast<size_t>(OutputBytesOf(s))) {
    return ::testing::AssertionFailure() << "a frame of " << frame.size() << " bytes, not "
                                         << OutputBytesOf(s);
  }
  if (CoreMakesFrame(s)) {
    // A new filter's first frame prepares, so the filter clears its buffer
    // first; the oracle prepares too, over a fill it must not leave.
    return SameBytes(frame, CoreFrame(s, input, true, 0xA5), "the core's is");
  }
  // The input has no zero byte and the back-ends fill the destination
  // rectangle, so a frame of zeros was never drawn.
  if (std::all_of(frame.begin(), frame.end(), [](BYTE b) { return b == 0; })) {
    return ::testing::AssertionFailure() << "the back-end drew nothing";
  }
  const size_t index = static_cast<size_t>(setting.index);
  if (!seen_[index]) {
    std::copy(frame.begin(), frame.end(), firstFrames_[index].begin());
    seen_[index] = true;
    return ::testing::AssertionSuccess();
  }
  return SameBytes(frame, firstFrames_[index], "the first frame of this setting had");
}

}  // namespace corvantis::testing
