// Where the fuzz is, for the one message a fault leaves: a vectored
// exception handler prints the seed, the iteration and the case to standard
// error and lets the process die (so the run fails: no report is written).
#pragma once

#include <cstdint>

namespace corvantis::testing {

struct FuzzWhere {
  uint32_t seed = 0;
  unsigned long iteration = 0;
  const char* action = "start";
  char detail[320] = {};
};

// The one record the handler reads; the fuzz updates it before each case.
FuzzWhere& CurrentWhere();

// Sets the detail text (printf style) of the current case.
void DescribeCase(const char* format, ...);

// Installs the handler once per process.
void InstallFaultReport();

}  // namespace corvantis::testing
