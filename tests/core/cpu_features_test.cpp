// The level this build and processor run: at least the baseline each x86
// build is compiled for, never above the sets this build has rows of, the
// sets that the operating system reports as usable, and a stable answer.
#include "core/fast/cpu_features.h"

#include <gtest/gtest.h>

#include <string>

#include "core/fast/level_table.h"
#include "core/fast/resample_rows.h"
#include "core/fast/row_copy.h"
#include "core/fast/scale_kernels.h"
#include "core/fast/simd_build.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#elif defined(__linux__)
#include <fstream>
#include <sstream>
#endif

namespace corvantis {
namespace {

constexpr SimdLevel kLevels[] = {SimdLevel::kC, SimdLevel::kSSE2, SimdLevel::kSSSE3,
                                 SimdLevel::kAVX2};

bool AtLeast(SimdLevel a, SimdLevel b) { return static_cast<int>(a) >= static_cast<int>(b); }

TEST(CpuFeatures, NamesEveryLevel) {
  const char* kNames[] = {"C", "SSE2", "SSSE3", "AVX2"};
  for (int l = 0; l < 4; ++l) EXPECT_STREQ(SimdLevelName(kLevels[l]), kNames[l]);
  EXPECT_STREQ(SimdLevelName(static_cast<SimdLevel>(9)), "?");
}

// The levels that run are exactly those up to the detected one, C always,
// and the answer does not change.
TEST(CpuFeatures, RunsTheLevelsUpToTheDetectedOne) {
  const SimdLevel detected = DetectSimdLevel();
  EXPECT_EQ(DetectSimdLevel(), detected);
  for (SimdLevel level : kLevels) {
    EXPECT_EQ(SimdLevelRuns(level), AtLeast(detected, level)) << SimdLevelName(level);
  }
  EXPECT_TRUE(SimdLevelRuns(SimdLevel::kC));
}

// Every x86 build is compiled for SSE2 at least (x86-64, and -msse2 for
// i686), and the detected level never passes the rows this build has: each
// level that runs has its scale table, and the sets below it their copy.
TEST(CpuFeatures, LevelAskedOfThisBuild) {
  const SimdLevel detected = DetectSimdLevel();
#if CORVANTIS_X86
  EXPECT_TRUE(AtLeast(detected, SimdLevel::kSSE2)) << SimdLevelName(detected);
  EXPECT_NE(LevelTable<LevelKernels>(SimdLevel::kSSE2), nullptr);
  EXPECT_NE(LevelTable<RowCopyKernels>(SimdLevel::kSSE2), nullptr);
  EXPECT_NE(LevelTable<ResampleKernels>(SimdLevel::kSSE2), nullptr);
#else
  EXPECT_EQ(detected, SimdLevel::kC);
#endif
  for (SimdLevel level : kLevels) {
    if (!SimdLevelRuns(level)) continue;
    EXPECT_NE(LevelTable<LevelKernels>(level), nullptr) << SimdLevelName(level) << " runs";
  }
}

// What the operating system says this processor may run, asked by another
// road than the one DetectSimdLevel takes: the kernel's CPU flags on Linux
// (it drops avx2 when it does not save the YMM registers), the processor
// features Windows reports. The detected level is that, bounded by the
// build's highest level.
#if CORVANTIS_X86 && (defined(__linux__) || defined(_WIN32))
SimdLevel BuildHighest() {
  for (int l = 3; l > 0; --l) {
    if (LevelTable<LevelKernels>(kLevels[l])) return kLevels[l];
  }
  return SimdLevel::kC;
}

TEST(CpuFeatures, LevelTheOperatingSystemAllows) {
  const SimdLevel detected = DetectSimdLevel();
  const SimdLevel build = BuildHighest();
#ifdef __linux__
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  std::string flags;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("flags", 0) == 0) {
      flags = " " + line.substr(line.find(':') + 1) + " ";
      break;
    }
  }
  if (flags.empty()) GTEST_SKIP() << "no CPU flags in /proc/cpuinfo";
  const auto has = [&flags](const char* name) {
    return flags.find(std::string(" ") + name + " ") != std::string::npos;
  };
  SimdLevel allowed = SimdLevel::kC;
  if (has("sse2")) allowed = SimdLevel::kSSE2;
  if (allowed == SimdLevel::kSSE2 && has("ssse3")) allowed = SimdLevel::kSSSE3;
  if (allowed == SimdLevel::kSSSE3 && has("avx2")) allowed = SimdLevel::kAVX2;
  const SimdLevel expected = AtLeast(build, allowed) ? allowed : build;
  EXPECT_EQ(detected, expected) << "allowed " << SimdLevelName(allowed) << ", build "
                                << SimdLevelName(build);
#else
  // Older systems (and some emulators) do not report the newer features,
  // so only a reported one is held against the level.
  constexpr DWORD kSse2 = 10;   // PF_XMMI64_INSTRUCTIONS_AVAILABLE
  constexpr DWORD kSsse3 = 36;  // PF_SSSE3_INSTRUCTIONS_AVAILABLE
  constexpr DWORD kAvx2 = 40;   // PF_AVX2_INSTRUCTIONS_AVAILABLE
  EXPECT_TRUE(IsProcessorFeaturePresent(kSse2));
  if (IsProcessorFeaturePresent(kSsse3) && AtLeast(build, SimdLevel::kSSSE3)) {
    EXPECT_TRUE(AtLeast(detected, SimdLevel::kSSSE3)) << SimdLevelName(detected);
  }
  if (IsProcessorFeaturePresent(kAvx2) && AtLeast(build, SimdLevel::kAVX2)) {
    EXPECT_EQ(detected, SimdLevel::kAVX2);
  }
#endif
}
#endif

}  // namespace
}  // namespace corvantis
