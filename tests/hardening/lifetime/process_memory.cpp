/*
 * Takes one reading of this process's memory from two system queries. They are independent: if the
 * first fails, known stays false and privateBytes 0, yet virtualBytes may still be filled in.
 */
#include "tests/hardening/lifetime/process_memory.h"

#include <windows.h>
#include <psapi.h>

namespace corvantis::testing {

ProcessMemory MeasureProcessMemory() {
  ProcessMemory memory{false, 0, false, 0};
  // Zeroed first, so PrivateUsage reads 0 where the system fills in only the shorter structure,
  // and PagefileUsage is taken instead.
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  if (K32GetProcessMemoryInfo(GetCurrentProcess(),
                              reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof(counters))) {
    memory.known = true;
    // The system writes back the size of what it filled in.
    const bool extended = counters.cb >= sizeof(counters) && counters.PrivateUsage != 0;
    memory.privateBytes =
        static_cast<int64_t>(extended ? counters.PrivateUsage : counters.PagefileUsage);
    memory.fromPagefileUsage = !extended;
  }
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (GlobalMemoryStatusEx(&status)) {
    memory.virtualBytes = static_cast<int64_t>(status.ullTotalVirtual - status.ullAvailVirtual);
  }
  return memory;
}

}  // namespace corvantis::testing
