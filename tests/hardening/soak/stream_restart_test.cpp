// Found by the soak: after Stop and Run the output allocator hands out new
// buffers, and a frame that does not prepare again writes only its
// picture. Whatever the new buffer held then showed in the letterbox bars
// (heap links of the freed buffer, in the soak). New buffers must start
// cleared, as the preparation leaves them.
#include <gtest/gtest.h>

#include <vector>

#include "framework/com_ptr.h"
#include "framework/mem_allocator.h"
#include "framework/platform.h"
#include "tests/filter/com_scope.h"
#include "tests/module/corvantis_graph.h"
#include "tests/module/module_test.h"

namespace corvantis::testing {
namespace {

std::vector<BYTE> BufferBytes(IMediaSample* sample) {
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  return std::vector<BYTE>(data, data + sample->GetSize());
}

TEST(AllocatorRestart, ABufferCommittedAgainHoldsNoByteOfTheFramesBefore) {
  ComScope com;
  ComPtr<IMemAllocator> allocator(new CMemAllocator());
  ALLOCATOR_PROPERTIES request = {1, 240, 1, 0};
  ALLOCATOR_PROPERTIES actual = {};
  ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(allocator->Commit(), S_OK);
    IMediaSample* sample = nullptr;
    ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(BufferBytes(sample), std::vector<BYTE>(240, 0)) << "round " << round;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::fill(data, data + 240, BYTE{0xEE});  // a frame
    sample->Release();
    ASSERT_EQ(allocator->Decommit(), S_OK);
  }
}

using GraphRestart = ModuleTest;

TEST_F(GraphRestart, LetterboxBarsStayBlackAfterStopAndRun) {
  // 8 x 6 letterboxed into 10 x 4: bars left and right, so the first bytes
  // of the buffer (the bottom row's left bar) are never written.
  const FrameSetup setup = {3, 8, 6, 10, 4, 10, false, RESIZEF_PRESERVEASPECTRATIO, 10};
  CorvantisGraph graph;
  ASSERT_TRUE(graph.Start(setup));
  const std::vector<BYTE> first = PatternFrame(InputBytesOf(setup), 1);
  const std::vector<BYTE> second = PatternFrame(InputBytesOf(setup), 2);
  ASSERT_EQ(graph.Push(first), S_OK);  // prepares and clears
  for (int restart = 0; restart < 3; ++restart) {
    ASSERT_EQ(graph.Platform().Stop(), S_OK);
    // S_FALSE: the renderer completes the transition with the next frame.
    const HRESULT run = graph.Platform().Run();
    ASSERT_TRUE(run == S_OK || run == S_FALSE) << std::hex << run;
    ASSERT_EQ(graph.Push(restart % 2 ? first : second), S_OK);  // no change: no preparation
  }
  const std::vector<GrabbedSample> grabbed = graph.Grabbed();
  ASSERT_EQ(grabbed.size(), 4u);
  EXPECT_EQ(grabbed[0].bytes, CoreFrame(setup, first, true, 0xFF));
  for (size_t i = 1; i < grabbed.size(); ++i) {
    EXPECT_EQ(grabbed[i].bytes, CoreFrame(setup, i % 2 ? second : first, true, 0xFF))
        << "frame " << i << " after a restart";
  }
}

}  // namespace
}  // namespace corvantis::testing
