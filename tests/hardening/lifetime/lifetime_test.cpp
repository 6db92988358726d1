// Thousands of filters made through the DLL's class factory, each connected,
// streaming one frame and released: every frame arrives and is right, every
// cycle leaves no object of the DLL alive (DllCanUnloadNow answers S_OK),
// no reference and no thread behind (ctest runs it with the frames cut
// into bands on threads), and the process's private memory does not grow
// once the heaps have settled.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "framework/unknown.h"
#include "tests/backends/gdiplus_session.h"
#include "tests/hardening/lifetime/cycle_settings.h"
#include "tests/hardening/lifetime/filter_cycle.h"
#include "tests/hardening/lifetime/frame_oracle.h"
#include "tests/hardening/lifetime/lifetime_run.h"
#include "tests/hardening/lifetime/process_memory.h"
#include "tests/support/process_threads.h"
#include "tests/module/module_test.h"

namespace corvantis::testing {
namespace {

// What the direct cycles after the checkpoint may add to the private
// memory. Measured under Wine 8: 0 KiB over cycles 1,000 to 10,000 for
// every seed tried, and over cycles 1,000 to 50,000 of the long run; the
// figure moves in whole 4 KiB pages. One leaked 8-byte block a cycle (25
// bytes of heap with its header) shows as 220 KiB over 9,000 cycles, a
// leaked DIB section a GDI cycle as 3.8 MiB, so 128 KiB keeps 32 pages of
// room for noise and still fails the smallest block leaked by every cycle.
constexpr int64_t kGrowthBoundKiB = 128;

using CycleFn = ::testing::AssertionResult (*)(const CycleSetting&, const std::vector<BYTE>&,
                                               std::vector<BYTE>*);
using SettingFn = CycleSetting (*)(int, unsigned);

struct LoopOutcome {
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  int completed = 0;
  DWORD spentMs = 0;
};

// Runs `count` cycles of `cycleFn` over the settings `settingOf` picks,
// checking each frame and, after each cycle, that neither the DLL's objects
// nor this program's own test filters outlived it. Stops at the first
// failure, which names the cycle, the setting and the seed. With
// `ownThreadsOnly` the process must also be back to its threads after each
// cycle (the platform's graph keeps threads of its own). `afterCycle` sees
// each cycle that passed.
LoopOutcome RunCycles(const LifetimeRun& run, int count, CycleFn cycleFn, SettingFn settingOf,
                      bool ownThreadsOnly, const std::function<void(int)>& afterCycle) {
  const LONG ownObjects = ActiveObjectCount();
  const int ownThreads = CountProcessThreads();
  FrameOracle oracle;
  LoopOutcome outcome;
  const DWORD begin = GetTickCount();
  for (int cycle = 1; cycle <= count; ++cycle) {
    const CycleSetting setting = settingOf(cycle - 1, run.seed);
    const std::vector<BYTE> input = InputOfSetting(setting);
    std::vector<BYTE> frame;
    ::testing::AssertionResult result = cycleFn(setting, input, &frame);
    if (result) result = oracle.Check(setting, input, frame);
    if (result && CorvantisDll::Get().CanUnloadNow() != S_OK) {
      result = ::testing::AssertionFailure() << "an object of the DLL outlived its cycle";
    }
    if (result && ActiveObjectCount() != ownObjects) {
      result = ::testing::AssertionFailure() << "a test filter outlived its cycle";
    }
    if (result && ownThreadsOnly && CountProcessThreads() != ownThreads) {
      result = ::testing::AssertionFailure()
               << "a thread outlived its cycle: " << CountProcessThreads() << " threads, "
               << ownThreads << " before";
    }
    if (!result) {
      outcome.result = result << " (cycle " << cycle << " of " << count << ", " << run.Describe()
                              << ", setting " << setting.index << ": " << Describe(setting) << ")";
      break;
    }
    outcome.completed = cycle;
    afterCycle(cycle);
  }
  outcome.spentMs = GetTickCount() - begin;
  return outcome;
}

long long KiBOf(int64_t bytes) { return static_cast<long long>(bytes / 1024); }

void PrintTime(const char* what, const LoopOutcome& outcome) {
  std::printf("lifetime: %d %s cycles in %lu ms (%.3f ms per cycle)\n", outcome.completed, what,
              static_cast<unsigned long>(outcome.spentMs),
              outcome.completed ? static_cast<double>(outcome.spentMs) / outcome.completed : 0.0);
}

using LifetimeLoop = ModuleTest;

TEST_F(LifetimeLoop, DirectCyclesLeaveNoObjectNoReferenceAndNoMemoryBehind) {
  const LifetimeRun run = LifetimeRunFromEnvironment();
  std::printf("lifetime: %d direct cycles, %s\n", run.cycles, run.Describe().c_str());
  ASSERT_TRUE(GdiplusStarted()) << "the host's GDI+ session is not open";
  const ProcessMemory before = MeasureProcessMemory();
  ASSERT_TRUE(before.known) << "no memory counters from the system";

  // Both figures are taken inside the loop, with the same blocks of the
  // loop's own alive (the frame oracle's above all).
  ProcessMemory atCheckpoint = before;
  ProcessMemory after = before;
  const int threadsBefore = CountProcessThreads();
  const LoopOutcome outcome =
      RunCycles(run, run.cycles, RunDirectCycle, SettingOfCycle, true, [&](int cycle) {
        if (cycle == run.checkpoint) atCheckpoint = MeasureProcessMemory();
        if (cycle == run.cycles) after = MeasureProcessMemory();
      });
  if (outcome.completed < run.cycles) after = MeasureProcessMemory();
  const int threadsAfter = CountProcessThreads();

  // Growth means something only from the checkpoint on.
  const bool measured = outcome.completed >= run.checkpoint;
  const int64_t growthKiB = measured ? (after.privateBytes - atCheckpoint.privateBytes) / 1024 : 0;
  PrintTime("direct", outcome);
  std::printf("lifetime: private memory (%s) %lld KiB at the start, %lld KiB after cycle %d, "
              "%lld KiB after cycle %d: growth %lld KiB%s\n",
              after.fromPagefileUsage ? "PagefileUsage" : "PrivateUsage", KiBOf(before.privateBytes),
              KiBOf(atCheckpoint.privateBytes), run.checkpoint, KiBOf(after.privateBytes),
              outcome.completed, static_cast<long long>(growthKiB),
              measured ? "" : " (not measured: the loop stopped before the checkpoint)");
  std::printf("lifetime: address space in use %lld KiB after cycle %d, %lld KiB at the end; "
              "%d threads before the cycles, %d after\n",
              KiBOf(atCheckpoint.virtualBytes), run.checkpoint, KiBOf(after.virtualBytes),
              threadsBefore, threadsAfter);
  RecordProperty("lifetime_cycles", outcome.completed);
  RecordProperty("lifetime_growth_kib", static_cast<int>(std::max<int64_t>(0, growthKiB)));

  ASSERT_TRUE(outcome.result);
  EXPECT_EQ(CorvantisDll::Get().CanUnloadNow(), S_OK) << run.Describe();
  EXPECT_NE(threadsBefore, -1) << "no thread list from the system";
  EXPECT_EQ(threadsAfter, threadsBefore) << "a thread outlived its cycle (" << run.Describe() << ")";
  EXPECT_LE(growthKiB, kGrowthBoundKiB) << "private memory grew over cycles " << run.checkpoint
                                        << " to " << outcome.completed << " (" << run.Describe()
                                        << ")";
}

// The same lives in the platform's Filter Graph Manager with its Sample
// Grabber and Null Renderer. No memory bound here: the platform's graph
// alone, with no Corvantis in it, grows by about 200 bytes per graph that
// runs under Wine 8.
TEST_F(LifetimeLoop, GraphCyclesLeaveNoObjectAndNoReferenceBehind) {
  const LifetimeRun run = LifetimeRunFromEnvironment();
  std::printf("lifetime: %d graph cycles, %s\n", run.graphCycles, run.Describe().c_str());
  ASSERT_TRUE(GdiplusStarted()) << "the host's GDI+ session is not open";
  const ProcessMemory before = MeasureProcessMemory();
  const int threadsBefore = CountProcessThreads();
  const LoopOutcome outcome =
      RunCycles(run, run.graphCycles, RunGraphCycle, SettingOfGraphCycle, false, [](int) {});
  const ProcessMemory after = MeasureProcessMemory();
  PrintTime("graph", outcome);
  std::printf("lifetime: private memory %lld KiB before the graph cycles, %lld KiB after; "
              "%d threads before, %d after\n",
              KiBOf(before.privateBytes), KiBOf(after.privateBytes), threadsBefore,
              CountProcessThreads());
  RecordProperty("lifetime_graph_cycles", outcome.completed);

  ASSERT_TRUE(outcome.result);
  EXPECT_EQ(CorvantisDll::Get().CanUnloadNow(), S_OK) << run.Describe();
}

}  // namespace
}  // namespace corvantis::testing
