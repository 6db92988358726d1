// The memory meter of the lifetime loop sees what it has to see: 4 MiB
// written into the heap show in the private memory, and go when freed.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "tests/hardening/lifetime/process_memory.h"

namespace corvantis::testing {
namespace {

constexpr int64_t kBlock = 4 * 1024 * 1024;
constexpr int64_t kSlack = 256 * 1024;

TEST(ProcessMemoryMeter, SeesFourMiBWrittenIntoTheHeapAndSeesThemFreed) {
  const ProcessMemory before = MeasureProcessMemory();
  ASSERT_TRUE(before.known);
  BYTE* block = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(kBlock)));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x5A, static_cast<size_t>(kBlock));
  const ProcessMemory holding = MeasureProcessMemory();
  HeapFree(GetProcessHeap(), 0, block);
  const ProcessMemory freed = MeasureProcessMemory();

  std::printf("meter: private %lld bytes, %lld holding 4 MiB, %lld freed\n",
              static_cast<long long>(before.privateBytes),
              static_cast<long long>(holding.privateBytes),
              static_cast<long long>(freed.privateBytes));
  EXPECT_GE(holding.privateBytes - before.privateBytes, kBlock - kSlack);
  EXPECT_LE(holding.privateBytes - before.privateBytes, kBlock + kSlack);
  EXPECT_LE(freed.privateBytes - before.privateBytes, kSlack);
}

}  // namespace
}  // namespace corvantis::testing
