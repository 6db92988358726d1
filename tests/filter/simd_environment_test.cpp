// CORVANTIS_SIMD: the level the filter's preparations ask for is the
// detected one capped by the variable, and every value gives the core's
// bytes.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filter/simd_environment.h"
#include "tests/filter/core_reference.h"
#include "tests/filter/scale_filter_harness.h"
#include "tests/support/com_test.h"
#include "tests/support/environment_variable.h"

namespace corvantis::testing {
namespace {


TEST(SimdEnvironment, CapsTheDetectedLevel) {
  const SimdLevel detected = DetectSimdLevel();
  struct Case {
    const char* value;
    SimdLevel level;
  };
  const Case kCases[] = {
      {nullptr, detected},
      {"c", SimdLevel::kC},
      {"SSE2", std::min(detected, SimdLevel::kSSE2)},
      {"avx2", std::min(detected, SimdLevel::kAVX2)},
      {"avx512", detected},
      {"fastest", detected},
      // Longer than any name, and longer than the filter reads.
      {"avx2avx2avx2avx2avx2avx2avx2avx2", detected},
  };
  for (const Case& c : kCases) {
    EnvironmentVariable variable("CORVANTIS_SIMD", c.value);
    EXPECT_EQ(SimdLevelFromEnvironment(), c.level) << (c.value ? c.value : "(unset)");
  }
}

using FilterSimd = ComTest;

// The level changes the speed, never the bytes.
TEST_F(FilterSimd, EveryCapGivesTheCoresFrame) {
  for (const char* value : {"c", "sse2", "ssse3", "avx2", "avx512", "junk"}) {
    EnvironmentVariable variable("CORVANTIS_SIMD", value);
    for (int bpp : {3, 4}) {
      for (int method : {10, 11, 12, 13, 14}) {
        const FrameSetup setup = {bpp, 37, 29, 81, 43, 85, method % 2 == 1, 2, method};
        ScaleFilterHarness f;
        ASSERT_TRUE(f.Stream(setup));
        const std::vector<BYTE> input = PatternFrame(InputBytesOf(setup), 7);
        EXPECT_EQ(f.RunFrame(input, 0x5A), CoreFrame(setup, input, true, 0x5A))
            << "CORVANTIS_SIMD=" << value << ", method " << method << ", " << bpp;
      }
    }
  }
}

}  // namespace
}  // namespace corvantis::testing
