// Found by the soak: a renderer asks upstream for the stop position while
// it handles the end of the stream, that is while Corvantis holds its
// receive lock. The seeking hand-on took the filter lock (through the input
// pin's ConnectedTo), while Stop holds the filter lock and waits for the
// receive lock: the streaming thread and the graph's Stop deadlocked.
#include <gtest/gtest.h>

#include "framework/com_ptr.h"
#include "framework/platform.h"
#include "tests/hardening/soak/seeking_sink.h"
#include "tests/module/corvantis_graph.h"
#include "tests/module/module_test.h"
#include "tests/support/test_thread.h"

namespace corvantis::testing {
namespace {

using SeekingDuringEndOfStream = ModuleTest;

TEST_F(SeekingDuringEndOfStream, AnswersWhileAStopWaitsForTheStreamingThread) {
  CorvantisGraph graph;
  ASSERT_TRUE(graph.ConnectInput(MEDIASUBTYPE_RGB24, 8, 6));
  ComPtr<CSeekingSink> sink(new CSeekingSink());
  ASSERT_EQ(graph.Platform().Add(sink.get(), L"Seeking sink"), S_OK);
  ASSERT_EQ(graph.Platform().ConnectDirect(graph.Output(), sink->Pin()), S_OK);
  const HRESULT run = graph.Platform().Run();
  ASSERT_TRUE(run == S_OK || run == S_FALSE) << std::hex << run;

  // The streaming thread delivers the end of the stream; Corvantis holds
  // its receive lock while the sink handles it.
  TestThread streaming([&] { graph.Source()->DeliverEndOfStream(); });
  ASSERT_TRUE(sink->insideEndOfStream.Wait());
  // A Stop of Corvantis takes its filter lock and waits for the receive
  // lock. (The pause only lets it get there; nothing is timed.)
  TestThread stopping([&] { graph.Filter()->Stop(); });
  Sleep(200);
  sink->proceed.Set();

  EXPECT_TRUE(streaming.Join(2 * kDeadlockTimeoutMs)) << "the end of the stream never returned";
  EXPECT_TRUE(stopping.Join()) << "Stop never returned";
  EXPECT_TRUE(sink->seekingReturned.load())
      << "the stop position was not given while a Stop waited: the seeking hand-on waits for "
         "the filter lock under the receive lock";
  EXPECT_TRUE(sink->JoinAsker());
  EXPECT_EQ(sink->seekingResult.load(), S_OK);
  graph.Platform().Stop();
}

}  // namespace
}  // namespace corvantis::testing
