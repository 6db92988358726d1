// Suites that run once per guard mode: the values and the names their
// cases carry (GuardAfter, GuardBefore).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/memory/guarded_block.h"

namespace corvantis::testing {

inline auto BothGuardModes() { return ::testing::Values(GuardMode::kAfter, GuardMode::kBefore); }

inline std::string GuardModeCaseName(const ::testing::TestParamInfo<GuardMode>& info) {
  return info.param == GuardMode::kAfter ? "GuardAfter" : "GuardBefore";
}

}  // namespace corvantis::testing
