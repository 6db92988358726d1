// The soak itself: the bounded run by default, ten minutes with
// CORVANTIS_STRESS=1. Its figures go into the JUnit report.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "tests/hardening/soak/soak_options.h"
#include "tests/hardening/soak/soak_run.h"
#include "tests/module/module_test.h"

namespace corvantis::testing {
namespace {

using GraphSoak = ModuleTest;

TEST_F(GraphSoak, EveryFrameIsOneSettingsWhileHostsAndTheGraphChangeEverything) {
  const SoakOptions options = SoakOptionsFromEnvironment();
  std::printf("soak: %s\n", Describe(options).c_str());
  std::fflush(stdout);
  auto run = std::make_unique<SoakRun>(options);
  const ::testing::AssertionResult started = run->Start();
  ASSERT_TRUE(started) << "seed " << options.seed;
  std::printf("soak: %s\n", started.message());
  const bool returned = run->WatchAndStop();

  const SoakFigures& f = run->Figures();
  std::printf("%s\n", run->Summary().c_str());
  std::fflush(stdout);
  RecordProperty("soak_frames", static_cast<int>(f.frames.load()));
  RecordProperty("soak_changes", static_cast<int>(f.changes.load()));
  RecordProperty("soak_torn", static_cast<int>(f.torn.load()));
  RecordProperty("soak_hangs", static_cast<int>(f.hangs.load()));
  for (const std::string& failure : run->Failures()) ADD_FAILURE() << failure;
  EXPECT_EQ(f.torn.load(), 0) << "seed " << options.seed;
  EXPECT_EQ(f.hangs.load(), 0) << "seed " << options.seed;
  EXPECT_EQ(f.lost.load(), 0) << "seed " << options.seed;
  EXPECT_EQ(f.unexpected.load(), 0) << "seed " << options.seed;
  // A run that checked nothing proves nothing.
  EXPECT_GT(f.framesByBytes.load(), 0) << "seed " << options.seed;
  EXPECT_GT(f.changes.load(), 0) << "seed " << options.seed;
  EXPECT_GT(f.graphChanges.load(), 0) << "seed " << options.seed;
  // A thread stuck inside a call still uses the run: leave it be.
  if (!returned) run.release();
}

}  // namespace
}  // namespace corvantis::testing
