/*
 * Builds a graph with a source and the transform under test, connects it in steps and takes it
 * apart again with leak checks. The input has to be connected before the output, which refuses
 * without it. PushFrame derives bytes and times from the frame's index, so a test can compare what
 * arrives with FrameBytesOf.
 */
#include "tests/framework/graph_fixture.h"

namespace corvantis::testing {

std::vector<BYTE> FrameBytesOf(int index) {
  std::vector<BYTE> bytes(kFrameBytes);
  // Frame 0 begins 1, 8, 15 and frame 1 begins 32, 39, 46; the cast wraps values at 256.
  for (LONG i = 0; i < kFrameBytes; ++i) bytes[i] = static_cast<BYTE>(index * 31 + i * 7 + 1);
  return bytes;
}

void GraphTest::SetUp() {
  ComTest::SetUp();
  source_ = ComPtr<CFrameSource>(new CFrameSource(MakeRgbType(MEDIASUBTYPE_RGB24, kWidth, kHeight)));
  transform_ = ComPtr<CCopyTransform>(new CCopyTransform());
  ASSERT_EQ(graph_.Create(), S_OK);
  ASSERT_EQ(graph_.Add(source_.get(), L"Source"), S_OK);
  ASSERT_EQ(graph_.Add(transform_.get(), L"Copy"), S_OK);
}

void GraphTest::TearDown() {
  // The graph holds references to the filters, so it must go before ReleaseLast can find the last
  // one.
  graph_.Destroy();
  EXPECT_EQ(graph_.Recorder().References(), 0) << "the grabber kept our callback";
  EXPECT_TRUE(ReleaseLast(source_)) << "source";
  EXPECT_TRUE(ReleaseLast(transform_)) << "transform";
  if (probe_) {
    EXPECT_TRUE(ReleaseLast(probe_)) << "probe";
  }
  ComTest::TearDown();
}

void GraphTest::ConnectInput() { ASSERT_EQ(graph_.ConnectDirect(source_->Pin(), TransformIn()), S_OK); }

void GraphTest::ConnectOutput() {
  ASSERT_EQ(graph_.ConnectDirect(TransformOut(), graph_.GrabberInput()), S_OK);
  ASSERT_EQ(graph_.ConnectGrabberToRenderer(), S_OK);
}

void GraphTest::ConnectAll() {
  ConnectInput();
  ConnectOutput();
}

void GraphTest::RunGraph() {
  const HRESULT hr = graph_.Run();
  // S_FALSE means that the change to running has not finished yet, which is no error.
  ASSERT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
}

HRESULT GraphTest::PushFrame(int index) {
  const std::vector<BYTE> bytes = FrameBytesOf(index);
  FrameMarks marks;
  marks.start = index * kFrameTime;
  marks.stop = (index + 1) * kFrameTime;
  return source_->DeliverFrame(bytes.data(), kFrameBytes, marks);
}

CProbeSink* GraphTest::AddProbe() {
  probe_ = ComPtr<CProbeSink>(new CProbeSink());
  EXPECT_EQ(graph_.Add(probe_.get(), L"Probe"), S_OK);
  return probe_.get();
}

int IndexOf(const std::vector<std::string>& calls, const std::string& call, int from) {
  for (size_t i = static_cast<size_t>(from); i < calls.size(); ++i) {
    if (calls[i] == call) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace corvantis::testing
