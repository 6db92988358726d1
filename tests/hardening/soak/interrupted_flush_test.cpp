// Found by the soak: a flush that began while the graph was stopped, with
// the output side reconnected before it ended, left Corvantis's input pin
// flushing: EndFlush refused (the output was not connected) before it
// ended the flush, and every later frame was dropped with S_FALSE.
#include <gtest/gtest.h>

#include "framework/platform.h"
#include "tests/filter/core_reference.h"
#include "tests/module/corvantis_graph.h"
#include "tests/module/module_test.h"

namespace corvantis::testing {
namespace {

using InterruptedFlush = ModuleTest;

TEST_F(InterruptedFlush, EndsEvenWhenTheOutputIsNotConnected) {
  const FrameSetup setup = {3, 8, 6, 10, 4, 10, false, RESIZEF_STRETCH, 10};
  CorvantisGraph graph;
  ASSERT_TRUE(graph.Start(setup));
  PlatformGraph& p = graph.Platform();
  ASSERT_EQ(p.Stop(), S_OK);
  ASSERT_EQ(graph.Source()->DeliverBeginFlush(), S_OK);
  // The output side goes, and the flush ends meanwhile.
  const ComPtr<IPin> grabberOut = FirstPin(p.Grabber(), PINDIR_OUTPUT);
  ASSERT_EQ(p.Graph()->Disconnect(graph.Output()), S_OK);
  ASSERT_EQ(p.Graph()->Disconnect(p.GrabberInput()), S_OK);
  ASSERT_EQ(p.Graph()->Disconnect(grabberOut.get()), S_OK);
  ASSERT_EQ(p.Graph()->Disconnect(p.RendererInput()), S_OK);
  EXPECT_EQ(graph.Source()->DeliverEndFlush(), VFW_E_NOT_CONNECTED);
  // Connected again and running, the stream flows. (The renderer, cut off
  // before the end of the flush reached it, is told here.)
  ASSERT_EQ(p.ConnectDirect(graph.Output(), p.GrabberInput()), S_OK);
  ASSERT_EQ(p.ConnectGrabberToRenderer(), S_OK);
  ASSERT_EQ(p.RendererInput()->EndFlush(), S_OK);
  const HRESULT run = p.Run();
  ASSERT_TRUE(run == S_OK || run == S_FALSE) << std::hex << run;
  const std::vector<BYTE> input = PatternFrame(InputBytesOf(setup), 1);
  EXPECT_EQ(graph.Push(input), S_OK) << "the input pin is still flushing";
  const std::vector<GrabbedSample> grabbed = graph.Grabbed();
  ASSERT_EQ(grabbed.size(), 1u);
  EXPECT_EQ(grabbed[0].bytes, CoreFrame(setup, input, true, 0xFF));
}

}  // namespace
}  // namespace corvantis::testing
