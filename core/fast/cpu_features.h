// The instruction sets the table-driven scalers can use. The level is a
// parameter of every preparation, never global state, so a test can prepare
// the reference and each fast path side by side.
#pragma once

#include <cstdint>

namespace corvantis {

// Ordered: each level includes the ones below it. kAVX512 is AVX-512 F, BW,
// VL, VBMI and VNNI together (every processor with VBMI but one has VNNI).
enum class SimdLevel { kC, kSSE2, kSSSE3, kAVX2, kAVX512 };

// Every level, lowest first.
constexpr SimdLevel kSimdLevels[] = {SimdLevel::kC, SimdLevel::kSSE2, SimdLevel::kSSSE3,
                                     SimdLevel::kAVX2, SimdLevel::kAVX512};

// What CPUID and XGETBV report, as the registers hold it.
struct ProcessorBits {
  uint32_t maxLeaf = 0;      // leaf 0, EAX
  uint32_t leaf1Ecx = 0;
  uint32_t leaf1Edx = 0;
  uint32_t leaf7Ebx = 0;     // leaf 7, subleaf 0
  uint32_t leaf7Ecx = 0;
  uint64_t xcr0 = 0;         // read only where leaf 1 reports OSXSAVE
};

// The level those bits allow: a set counts only when the processor has it
// and the operating system saves its registers (XCR0 bits 1 and 2 for YMM,
// bits 5 to 7 for the mask and ZMM registers as well).
SimdLevel LevelOfProcessor(const ProcessorBits& bits);

// The highest level both this build and this processor (with its operating
// system's register state) run. Asks the processor once and remembers.
SimdLevel DetectSimdLevel();

// True when rows of this level may run here.
bool SimdLevelRuns(SimdLevel level);

const char* SimdLevelName(SimdLevel level);

// `detected`, capped by a level named in `text` (the value of
// CORVANTIS_SIMD: "c", "sse2", "ssse3", "avx2" or "avx512", in any case).
// Null, empty or any other text leaves `detected` as it is; a cap above
// `detected` gives `detected`.
SimdLevel CapSimdLevel(SimdLevel detected, const char* text);

}  // namespace corvantis
