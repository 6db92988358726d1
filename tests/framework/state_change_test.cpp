// State changes of the platform's graph while our source pushes frames from
// a thread of the test: no deadlock, Stop waits for the frame in progress,
// nothing is delivered after it. Every wait is bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/framework/graph_fixture.h"

namespace corvantis::testing {
namespace {

using Calls = std::vector<std::string>;

using StateChangeTest = GraphTest;

TEST_F(StateChangeTest, StopWaitsForTheFrameInProgressAndNothingIsDeliveredAfterIt) {
  ConnectAll();
  TestEvent inTransform;
  TestEvent releaseFrame;
  TestEvent stopEntered;
  transform_->HoldFrame(2, inTransform.handle(), releaseFrame.handle());
  transform_->SignalStop(stopEntered.handle());
  RunGraph();

  HRESULT last = S_OK;
  int pushed = 0;
  TestThread streaming([&] {
    for (int i = 0; i < 20; ++i) {
      last = PushFrame(i);
      if (last != S_OK) break;
      ++pushed;
    }
  });
  ASSERT_TRUE(inTransform.Wait()) << "frame 2 never reached Transform";

  HRESULT stopped = E_FAIL;
  TestThread stopper([&] { stopped = graph_.Stop(); });
  ASSERT_TRUE(stopEntered.Wait()) << "the graph never stopped the transform";
  EXPECT_FALSE(stopper.Join(200)) << "Stop returned while a frame was in Transform";
  releaseFrame.Set();
  ASSERT_TRUE(stopper.Join());
  ASSERT_TRUE(streaming.Join());
  EXPECT_EQ(stopped, S_OK);

  const Calls calls = transform_->Calls();
  const int frameDone = IndexOf(calls, "Transform returned");
  const int stopStart = IndexOf(calls, "Stop");
  const int stopDone = IndexOf(calls, "Stop returned");
  ASSERT_GE(frameDone, 0);
  ASSERT_GE(stopStart, 0);
  EXPECT_LT(stopStart, frameDone);
  EXPECT_LT(frameDone, stopDone);
  EXPECT_LT(IndexOf(calls, "StopStreaming"), stopDone);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Transform"), 3);  // frames 0, 1, 2

  // The held frame reached a stopped downstream; frames 0 and 1 got through.
  EXPECT_EQ(pushed, 2);
  EXPECT_NE(last, S_OK);
  const size_t delivered = graph_.Recorder().Count();
  EXPECT_GE(delivered, 2u);
  EXPECT_LE(delivered, 3u);

  // After Stop nothing goes through any more.
  EXPECT_EQ(PushFrame(20), VFW_E_NOT_COMMITTED);
  EXPECT_EQ(graph_.Recorder().Count(), delivered);
  EXPECT_EQ(transform_->TransformCount(), 3);
}

TEST_F(StateChangeTest, PauseAndStopWhileFramesFlowNeitherDeadlockNorLeak) {
  ConnectAll();
  RunGraph();
  volatile LONG pushed = 0;
  HRESULT last = S_OK;
  TestThread streaming([&] {
    for (int i = 0; i < 10000; ++i) {
      last = PushFrame(i);
      if (last != S_OK) break;
      InterlockedIncrement(&pushed);
    }
  });
  // Let some frames through, then pause and stop from another thread.
  const DWORD begin = GetTickCount();
  while (graph_.Recorder().Count() < 3 && GetTickCount() - begin < kDeadlockTimeoutMs) Sleep(1);
  ASSERT_GE(graph_.Recorder().Count(), 3u);

  HRESULT paused = E_FAIL;
  HRESULT stopped = E_FAIL;
  TestThread control([&] {
    paused = graph_.Pause();
    stopped = graph_.Stop();
  });
  ASSERT_TRUE(control.Join()) << "Pause or Stop deadlocked";
  ASSERT_TRUE(streaming.Join()) << "the streaming thread is stuck";
  EXPECT_TRUE(paused == S_OK || paused == S_FALSE) << std::hex << paused;
  EXPECT_EQ(stopped, S_OK);
  EXPECT_NE(last, S_OK);

  const Calls calls = transform_->Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "StartStreaming"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "StopStreaming"), 1);
  EXPECT_LT(IndexOf(calls, "StartStreaming"), IndexOf(calls, "StopStreaming"));

  // Frames pushed afterwards find the allocators decommitted.
  const size_t delivered = graph_.Recorder().Count();
  EXPECT_EQ(PushFrame(0), VFW_E_NOT_COMMITTED);
  EXPECT_EQ(graph_.Recorder().Count(), delivered);

  // And the graph runs again.
  RunGraph();
  EXPECT_EQ(PushFrame(1), S_OK);
  EXPECT_EQ(graph_.Recorder().Count(), delivered + 1);
}

TEST_F(StateChangeTest, StreamingHooksRunOncePerRunOfTheGraph) {
  ConnectAll();
  RunGraph();
  ASSERT_EQ(PushFrame(0), S_OK);
  ASSERT_EQ(graph_.Pause(), S_OK);
  RunGraph();
  ASSERT_EQ(graph_.Stop(), S_OK);
  ASSERT_EQ(graph_.Stop(), S_OK);
  RunGraph();
  ASSERT_EQ(graph_.Stop(), S_OK);
  Calls hooks;
  for (const std::string& call : transform_->Calls()) {
    if (call == "StartStreaming" || call == "StopStreaming") hooks.push_back(call);
  }
  EXPECT_EQ(hooks, (Calls{"StartStreaming", "StopStreaming", "StartStreaming", "StopStreaming"}));
}

}  // namespace
}  // namespace corvantis::testing
