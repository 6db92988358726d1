// The change log: numbering, windows of states, and the wait for a change
// that has begun but not ended.
#include <gtest/gtest.h>

#include "tests/hardening/soak/change_log.h"
#include "tests/support/test_thread.h"

namespace corvantis::testing {
namespace {

// The other fields keep their defaults, so these states differ in flag alone.
FilterModel WithFlag(int32_t flag) {
  FilterModel s;
  s.flag = flag;
  return s;
}

// Flags 0, 1, 1, 2 for changes 0 to 3 merge into three states. Change 2 repeats change 1's flag
// but keeps its own number, so the window 2 to 2 still finds it.
TEST(SoakChangeLog, AWindowHoldsEachDistinctStateOfItsChanges) {
  ChangeLog log(WithFlag(0));
  for (int32_t flag : {1, 1, 2}) {
    log.Apply([flag](const FilterModel& before, int64_t) { return AfterPutFlag(before, flag); });
  }
  EXPECT_EQ(log.Ended(), 3);
  EXPECT_EQ(log.Begun(), 3);
  std::vector<FilterModel> states;
  ASSERT_TRUE(log.Window(0, 3, &states, 0));
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0].flag, 0);
  EXPECT_EQ(states[1].flag, 1);
  EXPECT_EQ(states[2].flag, 2);
  ASSERT_TRUE(log.Window(2, 2, &states, 0));
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].flag, 1);
  EXPECT_EQ(log.Latest().flag, 2);
}

// The changer stops inside change 1 until released, which holds the log at begun 1 and ended 0.
// The first window must time out; the second gets its states once the change ends.
TEST(SoakChangeLog, AWindowWaitsForTheChangeBegunAtDelivery) {
  ChangeLog log(WithFlag(0));
  TestEvent inside;
  TestEvent release;
  TestThread changer([&] {
    log.Apply([&](const FilterModel& before, int64_t op) {
      EXPECT_EQ(op, 1);
      inside.Set();
      release.Wait();
      return AfterPutFlag(before, 2);
    });
  });
  ASSERT_TRUE(inside.Wait());
  EXPECT_EQ(log.Begun(), 1);
  EXPECT_EQ(log.Ended(), 0);
  std::vector<FilterModel> states;
  EXPECT_FALSE(log.Window(0, 1, &states, 50)) << "change 1 has not ended";
  release.Set();
  ASSERT_TRUE(log.Window(0, 1, &states, kDeadlockTimeoutMs));
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[1].flag, 2);
  EXPECT_TRUE(changer.Join());
}

// Changes 0 to 65536 are one more than the ring's 65536 slots, and change 65536 lands in slot 0,
// over the initial state. A window from 0 therefore fails, while one from 1 just fits.
TEST(SoakChangeLog, AWindowReachingPastTheKeptStatesCannotBeChecked) {
  ChangeLog log(WithFlag(0));
  for (int64_t i = 0; i < ChangeLog::kKept; ++i) {
    log.Apply([i](const FilterModel& before, int64_t) {
      return AfterPutFlag(before, static_cast<int32_t>(i % 4));
    });
  }
  std::vector<FilterModel> states;
  EXPECT_FALSE(log.Window(0, ChangeLog::kKept, &states, 0));
  EXPECT_TRUE(log.Window(1, ChangeLog::kKept, &states, 0));
  EXPECT_FALSE(log.Window(2, 1, &states, 0)) << "an empty window";
}

}  // namespace
}  // namespace corvantis::testing
