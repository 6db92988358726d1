// This process's memory as the system reports it.
#pragma once

#include <cstdint>

namespace corvantis::testing {

struct ProcessMemory {
  bool known;             // false when the system answered nothing
  // The private memory in use: PROCESS_MEMORY_COUNTERS_EX::PrivateUsage, or
  // PagefileUsage where PrivateUsage is not filled in (Wine 8 returns only
  // the PROCESS_MEMORY_COUNTERS part). On Windows both are the private
  // commit charge; under Wine PagefileUsage is the Unix process's resident
  // anonymous memory plus its swap, so written heap blocks count and address
  // space merely reserved does not.
  int64_t privateBytes;
  bool fromPagefileUsage;  // which of the two counters privateBytes is
  int64_t virtualBytes;    // the address space in use (reserved or committed)
};

ProcessMemory MeasureProcessMemory();

}  // namespace corvantis::testing
