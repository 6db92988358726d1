// What a lifetime cycle's frame must be. Where the core makes the frame it
// is the oracle, byte for byte. The platform back-ends' frames must be
// those of the first cycle of the same setting, so that no filter's life
// changes what a later filter draws, and must not be blank.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "tests/hardening/lifetime/cycle_settings.h"

namespace corvantis::testing {

class FrameOracle {
 public:
  // Room for the first frame of every setting is taken here, so that the
  // checks allocate nothing that outlives a cycle.
  FrameOracle();

  ::testing::AssertionResult Check(const CycleSetting& setting, const std::vector<BYTE>& input,
                                   const std::vector<BYTE>& frame);

 private:
  std::vector<std::vector<BYTE>> firstFrames_;
  std::vector<bool> seen_;
};

}  // namespace corvantis::testing
