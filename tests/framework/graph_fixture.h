// The graph of the framework tests: our source, our copy transform and the
// platform's Sample Grabber and Null Renderer in the platform's Filter Graph
// Manager. Every test ends with all references the graph took gone and the
// module's count of live objects back where it was.
#pragma once

#include <vector>

#include "framework/com_ptr.h"
#include "tests/support/com_test.h"
#include "tests/support/copy_transform.h"
#include "tests/support/frame_source.h"
#include "tests/support/platform_graph.h"
#include "tests/support/probe_sink.h"
#include "tests/support/test_thread.h"
#include "tests/support/video_types.h"

namespace corvantis::testing {

// 4 x 2 RGB24, bottom-up: two rows of 12 bytes.
constexpr LONG kWidth = 4;
constexpr LONG kHeight = 2;
constexpr LONG kFrameBytes = 24;
constexpr REFERENCE_TIME kFrameTime = 1000;  // 0.1 ms: the renderer never waits

// Frame `index`: bytes that differ from those of every other small index.
std::vector<BYTE> FrameBytesOf(int index);

class GraphTest : public ComTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  IPin* TransformIn() { return transform_->GetPin(0); }
  IPin* TransformOut() { return transform_->GetPin(1); }
  CMediaType SourceType() { return source_->OfferedType(); }

  void ConnectInput();
  void ConnectOutput();
  void ConnectAll();
  // Run answers S_FALSE while the renderer still waits for its first sample.
  void RunGraph();
  // Pushes frame `index` with times index * kFrameTime to (index + 1) * kFrameTime.
  HRESULT PushFrame(int index);
  // A probe sink of our own, added to the graph.
  CProbeSink* AddProbe();

  ComPtr<CFrameSource> source_;
  ComPtr<CCopyTransform> transform_;
  ComPtr<CProbeSink> probe_;
  PlatformGraph graph_;
};

// Position of `call` in `calls` at or after `from`, or -1.
int IndexOf(const std::vector<std::string>& calls, const std::string& call, int from = 0);

}  // namespace corvantis::testing
