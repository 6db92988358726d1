// The processor's model name, for the head of a benchmark's table.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

namespace corvantis::bench {

// "model name" from /proc/cpuinfo, or "unknown".
inline std::string CpuLine() {
  std::string line = "unknown";
  if (FILE* f = std::fopen("/proc/cpuinfo", "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, f)) {
      if (std::strncmp(buffer, "model name", 10) == 0) {
        const char* colon = std::strchr(buffer, ':');
        line = colon ? colon + 2 : buffer;
        line.erase(line.find_last_not_of("\r\n") + 1);
        break;
      }
    }
    std::fclose(f);
  }
  return line;
}

}  // namespace corvantis::bench
