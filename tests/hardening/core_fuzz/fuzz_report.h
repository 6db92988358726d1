// What a run counts, and the JUnit-style report written at its normal end
// (a finding aborts before it, so a missing report means a failed run).
#pragma once

#include <cstdint>

namespace corvantis::testing {

struct FuzzCounts {
  uint64_t inputs = 0;
  uint64_t refused = 0;  // empty plan, bounds refused, or the frame left cleared
  uint64_t faults = 0;   // always 0 in a report: a fault aborts the run
  uint64_t tooLarge = 0;  // pixel passes skipped: more work than a fuzz input may take
  // Which pass the first frame of the transform ran.
  uint64_t copies = 0, nearest = 0, bilinear = 0, resample = 0, gdi = 0, gdip = 0;
  uint64_t tablesBuilt = 0, tablesRun = 0;
};

FuzzCounts& Counts();

// Registers the report writer to run when the process exits normally; the
// report's one test case is named `caseName`.
void WriteReportAtExit(const char* path, const char* caseName);

}  // namespace corvantis::testing
