// The instruction sets the table-driven scalers can use. The level is a
// parameter of every preparation, never global state, so a test can prepare
// the reference and each fast path side by side.
#pragma once

namespace corvantis {

// Ordered: each level includes the ones below it.
enum class SimdLevel { kC, kSSE2, kSSSE3, kAVX2 };

// The highest level both this build and this processor (with its operating
// system's register state) run. Asks the processor once and remembers.
SimdLevel DetectSimdLevel();

// True when rows of this level may run here.
bool SimdLevelRuns(SimdLevel level);

const char* SimdLevelName(SimdLevel level);

}  // namespace corvantis
