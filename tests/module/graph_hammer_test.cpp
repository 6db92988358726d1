// A host thread changes the flag, the method and the size (to the same
// size) as fast as it can while another thread pushes frames through the
// platform's graph: every frame is whole, the output of one setting, and
// neither thread blocks the other for good.
#include <gtest/gtest.h>

#include <objbase.h>

#include <atomic>
#include <string>
#include <vector>

#include "framework/platform.h"
#include "tests/module/corvantis_graph.h"
#include "tests/module/module_test.h"
#include "tests/support/test_thread.h"

namespace corvantis::testing {
namespace {

struct Setting {
  int flag;
  int method;
};

// 8 x 6 into 6 x 4 under these flags writes every output byte, so a frame
// is the same whether or not it prepared, and whichever buffer it gets.
const Setting kSettings[] = {
    {RESIZEF_STRETCH, 10}, {RESIZEF_CROP, 11}, {RESIZEF_PRESERVEASPECTRATIO_NOLETTERBOX, 10},
    {RESIZEF_STRETCH, 11}, {RESIZEF_CROP, 10}, {RESIZEF_PRESERVEASPECTRATIO_NOLETTERBOX, 11},
};
constexpr int kFrames = 300;

// Runs `body` in the multithreaded apartment, as a host thread would.
void InApartment(const std::function<void()>& body) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  body();
  CoUninitialize();
}

using GraphStreaming = ModuleTest;

TEST_F(GraphStreaming, HostChangesWhileFramesFlowNeverTearAFrame) {
  const FrameSetup setup = {4, 8, 6, 6, 4, 6, false, RESIZEF_STRETCH, 10};
  CorvantisGraph graph;
  ASSERT_TRUE(graph.Start(setup));
  const std::vector<BYTE> inputs[2] = {PatternFrame(InputBytesOf(setup), 1),
                                       PatternFrame(InputBytesOf(setup), 2)};
  std::vector<std::vector<BYTE>> expected[2];
  for (int i = 0; i < 2; ++i) {
    for (const Setting& s : kSettings) {
      FrameSetup with = setup;
      with.flag = s.flag;
      with.method = s.method;
      expected[i].push_back(CoreFrame(with, inputs[i], true, 0xFF));
    }
  }

  std::atomic<bool> streaming{true};
  std::atomic<LONG> hostCalls{0};
  std::atomic<LONG> refusedCalls{0};
  IResize* resize = graph.Resize();
  IScaleSettings* settings = graph.Settings();
  TestThread host([&] {
    InApartment([&] {
      for (unsigned i = 0; streaming.load(); ++i) {
        const Setting& s = kSettings[i % 6];
        if (settings->put_Flag(s.flag) != S_OK) ++refusedCalls;
        if (settings->put_Method(s.method) != S_OK) ++refusedCalls;
        if (resize->put_Size(4, 6, s.flag) != S_OK) ++refusedCalls;
        ++hostCalls;
      }
    });
  });

  std::vector<HRESULT> pushed(kFrames, E_PENDING);
  bool hostKeptUp = true;
  TestThread streamer([&] {
    InApartment([&] {
      for (int k = 0; k < kFrames; ++k) {
        // Now and then make sure the host has had a turn since the last
        // frames, so that changes land among the frames (bounded wait).
        if (k % 25 == 0) {
          const LONG seen = hostCalls.load();
          const DWORD begin = GetTickCount();
          while (hostCalls.load() == seen && GetTickCount() - begin < kDeadlockTimeoutMs) Sleep(0);
          if (hostCalls.load() == seen) hostKeptUp = false;
        }
        pushed[k] = graph.Push(inputs[k % 2]);
      }
    });
    streaming = false;
  });
  ASSERT_TRUE(streamer.Join()) << "the frames stopped flowing";
  ASSERT_TRUE(host.Join()) << "the host's setter never returned";
  EXPECT_TRUE(hostKeptUp);
  EXPECT_EQ(refusedCalls.load(), 0);

  for (int k = 0; k < kFrames; ++k) ASSERT_EQ(pushed[k], S_OK) << "frame " << k;
  const std::vector<GrabbedSample> grabbed = graph.Grabbed();
  ASSERT_EQ(grabbed.size(), static_cast<size_t>(kFrames));
  std::vector<int> matched(6, 0);
  for (int k = 0; k < kFrames; ++k) {
    const std::vector<std::vector<BYTE>>& candidates = expected[k % 2];
    int which = -1;
    for (int s = 0; s < 6 && which < 0; ++s) {
      if (grabbed[k].bytes == candidates[s]) which = s;
    }
    ASSERT_GE(which, 0) << "frame " << k << " is no setting's frame: torn, or written out of place";
    ++matched[which];
  }
  // How the frames spread over the settings, for the record.
  std::string spread;
  for (int count : matched) spread += std::to_string(count) + " ";
  RecordProperty("frames_per_setting", spread);
  RecordProperty("host_rounds", static_cast<int>(hostCalls.load()));
}

}  // namespace
}  // namespace corvantis::testing
