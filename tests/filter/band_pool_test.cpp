// The filter's band pool and its threads: every band of a frame runs once,
// on the pool's threads and the caller's; the threads start at the first
// frame with bands and are gone after Stop and after the filter's release;
// CORVANTIS_THREADS gives the core's bytes at every count.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "filter/band_pool.h"
#include "tests/core/band_hand_out.h"
#include "tests/filter/scale_filter_harness.h"
#include "tests/support/com_test.h"
#include "tests/support/environment_variable.h"
#include "tests/support/process_threads.h"

namespace corvantis::testing {
namespace {

// Counts the runs of each band and the threads that ran them.
class CountingWork final : public BandWork {
 public:
  explicit CountingWork(int32_t bands) : runs_(static_cast<size_t>(bands), 0) {}
  void RunBand(int32_t band) override {
    InterlockedIncrement(&runs_[static_cast<size_t>(band)]);
    Sleep(1);  // long enough that the other threads take bands too
    AcquireSRWLockExclusive(&lock_);
    threads_.insert(GetCurrentThreadId());
    ReleaseSRWLockExclusive(&lock_);
  }
  bool EachRanOnce() const {
    for (LONG runs : runs_) {
      if (runs != 1) return false;
    }
    return true;
  }
  size_t Threads() const { return threads_.size(); }
  bool RanOn(DWORD thread) const { return threads_.count(thread) == 1; }

 private:
  std::vector<LONG> runs_;
  SRWLOCK lock_ = SRWLOCK_INIT;
  std::set<DWORD> threads_;
};

TEST(BandPool, RunsEveryBandOnceOnItsThreadsAndTheCallers) {
  const int threadsBefore = CountProcessThreads();
  ASSERT_NE(threadsBefore, -1);
  Win32BandPool pool;
  for (int32_t bands : {1, 2, 3, 8, 5, 64, 2}) {
    for (int frame = 0; frame < 3; ++frame) {
      CountingWork work(bands);
      pool.Run(bands, work);
      EXPECT_TRUE(work.EachRanOnce()) << bands << " bands, frame " << frame;
      if (bands == 1) {
        EXPECT_TRUE(work.RanOn(GetCurrentThreadId())) << "one band runs on the caller";
      } else if (bands >= 8) {
        EXPECT_GT(work.Threads(), 1u) << bands << " bands ran on one thread";
      }
    }
  }
  // The workers grow to the largest frame's bands less one and no further.
  EXPECT_EQ(pool.Workers(), 63);
  EXPECT_EQ(CountProcessThreads(), threadsBefore + 63);
  pool.Stop();
  EXPECT_EQ(pool.Workers(), 0);
  EXPECT_EQ(CountProcessThreads(), threadsBefore) << "a worker outlived Stop";
  // Stopped, the pool starts again for the next frame.
  CountingWork again(4);
  pool.Run(4, again);
  EXPECT_TRUE(again.EachRanOnce());
  EXPECT_EQ(pool.Workers(), 3);
  pool.Stop();
  pool.Stop();  // twice is harmless
  EXPECT_EQ(CountProcessThreads(), threadsBefore);
}

TEST(BandPool, HandsEachBandOutOnceWithinItsFrame) {
  Win32BandPool pool;
  EXPECT_EQ(HandOutFrames(pool, 100000), "");
}

// CORVANTIS_THREADS for one test.
class ThreadsVariable : public EnvironmentVariable {
 public:
  explicit ThreadsVariable(const char* value) : EnvironmentVariable("CORVANTIS_THREADS", value) {}
};

using FilterBands = ComTest;

// Every count and a hostile value of the variable give the core's
// single-threaded bytes, the first frame (preparing) and the next.
TEST_F(FilterBands, EveryThreadCountGivesTheCoresFrame) {
  const char* values[] = {"1", "2", "3", "8", "0", "", "lots", "999"};
  for (const char* value : values) {
    ThreadsVariable variable(value);
    for (int bpp : {3, 4}) {
      for (int method : {10, 11, 12, 13, 14}) {
        // 37 x 29 into 41 x 23 with a pitch of 45 pixels, letterboxed.
        const FrameSetup setup = {bpp, 37, 29, 41, 23, 45, method % 2 == 0, 2, method};
        ScaleFilterHarness f;
        ASSERT_TRUE(f.Stream(setup));
        const std::vector<BYTE> first = PatternFrame(InputBytesOf(setup), 3);
        EXPECT_EQ(f.RunFrame(first, 0x3C), CoreFrame(setup, first, true, 0x3C))
            << "CORVANTIS_THREADS=" << value << ", method " << method << ", " << bpp;
        const std::vector<BYTE> second = PatternFrame(InputBytesOf(setup), 4);
        EXPECT_EQ(f.RunFrame(second, 0xD2), CoreFrame(setup, second, false, 0xD2))
            << "CORVANTIS_THREADS=" << value << ", method " << method << ", " << bpp;
      }
    }
  }
}

// The threads start with the first frame that has bands, not before; they
// end when the filter stops, and at the latest when it is released.
TEST_F(FilterBands, ThreadsLiveFromTheFirstBandedFrameToStopOrRelease) {
  ThreadsVariable variable("4");
  const FrameSetup setup = {4, 64, 48, 40, 30, 40, false, 0, 14};
  const std::vector<BYTE> input = PatternFrame(InputBytesOf(setup), 5);
  const int before = CountProcessThreads();
  ASSERT_NE(before, -1);
  {
    ScaleFilterHarness f;
    ASSERT_TRUE(f.Stream(setup));
    EXPECT_EQ(CountProcessThreads(), before) << "threads before the first frame";
    f.RunFrame(input, 0);
    EXPECT_EQ(CountProcessThreads(), before + 3);
    f.RunFrame(input, 0);
    EXPECT_EQ(CountProcessThreads(), before + 3) << "a frame added threads";
    EXPECT_EQ(f->Stop(), S_OK);
    EXPECT_EQ(CountProcessThreads(), before) << "a thread outlived Stop";
    f.RunFrame(input, 0);
    EXPECT_EQ(CountProcessThreads(), before + 3);
  }
  EXPECT_EQ(CountProcessThreads(), before) << "a thread outlived its filter";
  // Methods 0 to 9 draw on the streaming thread alone.
  {
    ScaleFilterHarness f;
    FrameSetup gdi = setup;
    gdi.method = 9;
    ASSERT_TRUE(f.Stream(gdi));
    f.RunFrame(input, 0);
    EXPECT_EQ(CountProcessThreads(), before) << "a platform method started threads";
  }
}

}  // namespace
}  // namespace corvantis::testing
