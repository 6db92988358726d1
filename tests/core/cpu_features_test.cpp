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

bool AtLeast(SimdLevel a, SimdLevel b) { return static_cast<int>(a) >= static_cast<int>(b); }

TEST(CpuFeatures, NamesEveryLevel) {
  const char* kNames[] = {"C", "SSE2", "SSSE3", "AVX2", "AVX512"};
  for (int l = 0; l < 5; ++l) EXPECT_STREQ(SimdLevelName(kSimdLevels[l]), kNames[l]);
  EXPECT_STREQ(SimdLevelName(static_cast<SimdLevel>(9)), "?");
}

// The levels that run are exactly those up to the detected one, C always,
// and the answer does not change.
TEST(CpuFeatures, RunsTheLevelsUpToTheDetectedOne) {
  const SimdLevel detected = DetectSimdLevel();
  EXPECT_EQ(DetectSimdLevel(), detected);
  for (SimdLevel level : kSimdLevels) {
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
  for (SimdLevel level : kSimdLevels) {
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
  for (int l = 4; l > 0; --l) {
    if (LevelTable<LevelKernels>(kSimdLevels[l])) return kSimdLevels[l];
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
  if (allowed == SimdLevel::kAVX2 && has("avx512f") && has("avx512bw") && has("avx512vl") &&
      has("avx512vbmi") && has("avx512_vnni")) {
    allowed = SimdLevel::kAVX512;
  }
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
  constexpr DWORD kAvx512f = 41;  // PF_AVX512F_INSTRUCTIONS_AVAILABLE
  if (IsProcessorFeaturePresent(kAvx2) && AtLeast(build, SimdLevel::kAVX2)) {
    EXPECT_TRUE(AtLeast(detected, SimdLevel::kAVX2)) << SimdLevelName(detected);
  }
  if (IsProcessorFeaturePresent(kAvx512f) && AtLeast(build, SimdLevel::kAVX512)) {
    EXPECT_EQ(detected, SimdLevel::kAVX512);
  }
#endif
}
#endif

// The level CPUID and XGETBV allow, bit by bit: a set counts only with the
// operating system's register state for it.
struct BitsCase {
  const char* what;
  ProcessorBits bits;
  SimdLevel level;
};

constexpr uint32_t kSse2 = 1u << 26;                        // leaf 1 EDX
constexpr uint32_t kSsse3 = 1u << 9;                        // leaf 1 ECX
constexpr uint32_t kOsxsaveAvx = (1u << 27) | (1u << 28);   // leaf 1 ECX
constexpr uint32_t kAvx2 = 1u << 5;                         // leaf 7 EBX
constexpr uint32_t kF = 1u << 16, kBw = 1u << 30, kVl = 1u << 31;  // leaf 7 EBX
constexpr uint32_t kVbmi = 1u << 1, kVnni = 1u << 11;              // leaf 7 ECX
constexpr uint32_t k512Ebx = kAvx2 | kF | kBw | kVl;
constexpr uint32_t k512Ecx = kVbmi | kVnni;
constexpr uint64_t kYmmState = 0x7, kZmmState = 0xe7;

const BitsCase kBitsCases[] = {
    {"nothing", {}, SimdLevel::kC},
    {"leaf 1 missing", {0, kSsse3, kSse2, 0, 0, 0}, SimdLevel::kC},
    {"no SSE2", {7, kSsse3, 0, 0, 0, 0}, SimdLevel::kC},
    {"SSE2", {1, 0, kSse2, 0, 0, 0}, SimdLevel::kSSE2},
    {"SSSE3", {1, kSsse3, kSse2, 0, 0, 0}, SimdLevel::kSSSE3},
    {"AVX2", {7, kSsse3 | kOsxsaveAvx, kSse2, kAvx2, 0, kYmmState}, SimdLevel::kAVX2},
    {"AVX2, leaf 7 beyond the maximum", {6, kSsse3 | kOsxsaveAvx, kSse2, kAvx2, 0, kYmmState},
     SimdLevel::kSSSE3},
    {"AVX2, YMM state not saved", {7, kSsse3 | kOsxsaveAvx, kSse2, kAvx2, 0, 0x3},
     SimdLevel::kSSSE3},
    {"AVX2, no OSXSAVE", {7, kSsse3 | (1u << 28), kSse2, kAvx2, 0, kYmmState}, SimdLevel::kSSSE3},
    {"AVX2, no AVX", {7, kSsse3 | (1u << 27), kSse2, kAvx2, 0, kYmmState}, SimdLevel::kSSSE3},
    {"AVX-512", {7, kSsse3 | kOsxsaveAvx, kSse2, k512Ebx, k512Ecx, kZmmState},
     SimdLevel::kAVX512},
    {"AVX-512, ZMM state not saved", {7, kSsse3 | kOsxsaveAvx, kSse2, k512Ebx, k512Ecx, kYmmState},
     SimdLevel::kAVX2},
    {"AVX-512, upper ZMM registers not saved",
     {7, kSsse3 | kOsxsaveAvx, kSse2, k512Ebx, k512Ecx, 0x67}, SimdLevel::kAVX2},
    {"AVX-512, no opmask state", {7, kSsse3 | kOsxsaveAvx, kSse2, k512Ebx, k512Ecx, 0xc7},
     SimdLevel::kAVX2},
    {"AVX-512 without VBMI", {7, kSsse3 | kOsxsaveAvx, kSse2, k512Ebx, kVnni, kZmmState},
     SimdLevel::kAVX2},
    {"AVX-512 without VNNI", {7, kSsse3 | kOsxsaveAvx, kSse2, k512Ebx, kVbmi, kZmmState},
     SimdLevel::kAVX2},
    {"AVX-512 without BW", {7, kSsse3 | kOsxsaveAvx, kSse2, k512Ebx & ~kBw, k512Ecx, kZmmState},
     SimdLevel::kAVX2},
    {"AVX-512 without VL", {7, kSsse3 | kOsxsaveAvx, kSse2, k512Ebx & ~kVl, k512Ecx, kZmmState},
     SimdLevel::kAVX2},
    {"AVX-512 without AVX2", {7, kSsse3 | kOsxsaveAvx, kSse2, k512Ebx & ~kAvx2, k512Ecx, kZmmState},
     SimdLevel::kSSSE3},
};

TEST(CpuFeatures, LevelOfWhatTheProcessorReports) {
  for (const BitsCase& c : kBitsCases) {
    EXPECT_EQ(LevelOfProcessor(c.bits), c.level)
        << c.what << ": " << SimdLevelName(LevelOfProcessor(c.bits));
  }
}

// CORVANTIS_SIMD caps the level: a known name lowers it, nothing raises
// it, and anything else leaves it.
TEST(CpuFeatures, TheEnvironmentCapsTheLevel) {
  struct CapCase {
    SimdLevel detected;
    const char* text;
    SimdLevel level;
  };
  constexpr CapCase kCases[] = {
      {SimdLevel::kAVX512, nullptr, SimdLevel::kAVX512},
      {SimdLevel::kAVX512, "", SimdLevel::kAVX512},
      {SimdLevel::kAVX512, "avx2", SimdLevel::kAVX2},
      {SimdLevel::kAVX512, "AVX2", SimdLevel::kAVX2},
      {SimdLevel::kAVX512, "Ssse3", SimdLevel::kSSSE3},
      {SimdLevel::kAVX512, "sse2", SimdLevel::kSSE2},
      {SimdLevel::kAVX512, "c", SimdLevel::kC},
      {SimdLevel::kAVX512, "avx512", SimdLevel::kAVX512},
      {SimdLevel::kAVX2, "avx512", SimdLevel::kAVX2},
      {SimdLevel::kSSE2, "avx2", SimdLevel::kSSE2},
      {SimdLevel::kAVX512, "avx", SimdLevel::kAVX512},
      {SimdLevel::kAVX512, "avx2 ", SimdLevel::kAVX512},
      {SimdLevel::kAVX512, "avx22", SimdLevel::kAVX512},
      {SimdLevel::kAVX512, "none", SimdLevel::kAVX512},
      {SimdLevel::kAVX512, "2", SimdLevel::kAVX512},
  };
  for (const CapCase& c : kCases) {
    EXPECT_EQ(CapSimdLevel(c.detected, c.text), c.level)
        << SimdLevelName(c.detected) << " capped by '" << (c.text ? c.text : "(unset)") << "'";
  }
}

}  // namespace
}  // namespace corvantis
