/*
 * Turns the processor's CPUID and XCR0 bits into one SimdLevel, lowers it to what this build has
 * rows for, and keeps the answer for the rest of the run. Reading the registers is kept apart from
 * judging them, so the judgement is a pure function that can be fed made-up bits. The detected
 * level is the ceiling for SimdLevelRuns, and both the ceiling and the cap by name compare enum
 * values, so they rely on SimdLevel staying in ascending order.
 */
#include "core/fast/cpu_features.h"

#include <algorithm>

#include "core/fast/resample_rows.h"
#include "core/fast/scale_kernels.h"
#include "core/fast/simd_build.h"

#if CORVANTIS_X86
#if defined(_MSC_VER)
#include <immintrin.h>
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace corvantis {
namespace {

#if CORVANTIS_X86
// A leaf the processor lacks leaves its fields zero, which LevelOfProcessor reads as "feature
// absent".
ProcessorBits AskProcessor() {
  ProcessorBits bits;
#if defined(_MSC_VER)
  int r[4];
  __cpuid(r, 0);
  bits.maxLeaf = static_cast<uint32_t>(r[0]);
  if (bits.maxLeaf >= 1) {
    __cpuid(r, 1);
    bits.leaf1Ecx = static_cast<uint32_t>(r[2]);
    bits.leaf1Edx = static_cast<uint32_t>(r[3]);
  }
  // CPUID asked for a leaf past the maximum can return another leaf's data, hence the check.
  if (bits.maxLeaf >= 7) {
    __cpuidex(r, 7, 0);
    bits.leaf7Ebx = static_cast<uint32_t>(r[1]);
    bits.leaf7Ecx = static_cast<uint32_t>(r[2]);
  }
  // XGETBV raises an invalid-opcode fault unless OSXSAVE (bit 27) is set.
  if (bits.leaf1Ecx & (1u << 27)) bits.xcr0 = _xgetbv(0);
#else
  unsigned a = 0, b = 0, c = 0, d = 0;
  bits.maxLeaf = __get_cpuid_max(0, nullptr);
  if (bits.maxLeaf >= 1 && __get_cpuid(1, &a, &b, &c, &d)) {
    bits.leaf1Ecx = c;
    bits.leaf1Edx = d;
  }
  if (bits.maxLeaf >= 7 && __get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    bits.leaf7Ebx = b;
    bits.leaf7Ecx = c;
  }
  if (bits.leaf1Ecx & (1u << 27)) {
    // XGETBV by its encoding: the intrinsic needs -mxsave for this file.
    uint32_t low = 0, high = 0;
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));
    bits.xcr0 = (static_cast<uint64_t>(high) << 32) | low;
  }
#endif
  return bits;
}
#endif

// The highest level whose rows this build compiled.
SimdLevel BuildLevel() {
  // Either kind of table is enough for AVX512, because Pick steps down past a level whose table is
  // null.
  if (KernelsAVX512() || ResampleKernelsAVX512()) return SimdLevel::kAVX512;
  if (KernelsAVX2()) return SimdLevel::kAVX2;
  if (KernelsSSSE3()) return SimdLevel::kSSSE3;
  if (KernelsSSE2()) return SimdLevel::kSSE2;
  return SimdLevel::kC;
}


bool SameText(const char* text, const char* lowerName) {
  for (; *lowerName; ++text, ++lowerName) {
    const char c = (*text >= 'A' && *text <= 'Z') ? static_cast<char>(*text - 'A' + 'a') : *text;
    if (c != *lowerName) return false;
  }
  // The name has ended, so the text must end too: "avx2x" does not match "avx2".
  return *text == '\0';
}

}  // namespace

SimdLevel LevelOfProcessor(const ProcessorBits& bits) {
  const auto has = [](uint32_t reg, int bit) { return (reg >> bit) & 1u; };
  if (bits.maxLeaf < 1 || !has(bits.leaf1Edx, 26)) return SimdLevel::kC;  // SSE2
  if (!has(bits.leaf1Ecx, 9)) return SimdLevel::kSSE2;                    // SSSE3
  // AVX2 needs AVX, OSXSAVE and the XMM and YMM state (XCR0 bits 1, 2).
  const bool ymm = has(bits.leaf1Ecx, 27) && has(bits.leaf1Ecx, 28) && (bits.xcr0 & 0x6) == 0x6;
  // With xcr0 = 0x3 the YMM state is not saved (0x3 & 0x6 is 0x2), so even an AVX2 processor gets
  // kSSSE3.
  if (bits.maxLeaf < 7 || !ymm || !has(bits.leaf7Ebx, 5)) return SimdLevel::kSSSE3;
  // AVX-512 F (EBX 16), BW (30), VL (31), VBMI (ECX 1), VNNI (ECX 11), and
  // the opmask and ZMM state (XCR0 bits 5, 6, 7).
  const bool zmm = (bits.xcr0 & 0xe6) == 0xe6;
  const bool avx512 = has(bits.leaf7Ebx, 16) && has(bits.leaf7Ebx, 30) &&
                      has(bits.leaf7Ebx, 31) && has(bits.leaf7Ecx, 1) && has(bits.leaf7Ecx, 11);
  return zmm && avx512 ? SimdLevel::kAVX512 : SimdLevel::kAVX2;
}

SimdLevel DetectSimdLevel() {
  // A local static is initialised once, even when several threads make the first call together.
  static const SimdLevel level = [] {
#if CORVANTIS_X86
    return std::min(LevelOfProcessor(AskProcessor()), BuildLevel());
#else
    return SimdLevel::kC;
#endif
  }();
  return level;
}

bool SimdLevelRuns(SimdLevel level) {
  return static_cast<int>(level) <= static_cast<int>(DetectSimdLevel());
}

const char* SimdLevelName(SimdLevel level) {
  switch (level) {
    case SimdLevel::kC:
      return "C";
    case SimdLevel::kSSE2:
      return "SSE2";
    case SimdLevel::kSSSE3:
      return "SSSE3";
    case SimdLevel::kAVX2:
      return "AVX2";
    case SimdLevel::kAVX512:
      return "AVX512";
  }
  return "?";
}

SimdLevel CapSimdLevel(SimdLevel detected, const char* text) {
  if (!text) return detected;
  static constexpr const char* kNames[] = {"c", "sse2", "ssse3", "avx2", "avx512"};
  for (int l = 0; l < 5; ++l) {
    // The index ties kNames to kSimdLevels, so both lists must keep the same order.
    if (SameText(text, kNames[l])) return std::min(detected, kSimdLevels[l]);
  }
  return detected;
}

}  // namespace corvantis
