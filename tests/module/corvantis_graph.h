// Corvantis from the DLL in the platform's Filter Graph Manager: a source
// of our own -> Corvantis -> the platform's Sample Grabber -> Null
// Renderer, with no reference clock (every frame is rendered at once), so
// a frame pushed on the test's thread has been grabbed when the push
// returns.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include <corvantis/corvantis.h>

#include "framework/com_ptr.h"
#include "tests/filter/core_reference.h"
#include "tests/support/frame_source.h"
#include "tests/support/platform_graph.h"

namespace corvantis::testing {

class CorvantisGraph {
 public:
  // The filter comes from the DLL beside the program, or is `filter` (one
  // made through COM, say).
  CorvantisGraph();
  explicit CorvantisGraph(ComPtr<IBaseFilter> filter);
  ~CorvantisGraph();
  CorvantisGraph(const CorvantisGraph&) = delete;
  CorvantisGraph& operator=(const CorvantisGraph&) = delete;

  // Builds the graph for `setup` and runs it. The output pin connects with
  // the filter's own offered type, or, when the setup is top-down or its
  // pitch is not the output width, with the type the downstream asks for.
  ::testing::AssertionResult Start(const FrameSetup& setup);
  // Builds the graph up to a connected input pin only.
  ::testing::AssertionResult ConnectInput(const GUID& subtype, LONG width, LONG height);

  // Pushes one frame; the downstream's result.
  HRESULT Push(const std::vector<BYTE>& input);
  // The frames grabbed so far.
  std::vector<GrabbedSample> Grabbed() { return graph_.Recorder().Samples(); }

  IBaseFilter* Filter() const { return filter_.get(); }
  IResize* Resize() const { return resize_.get(); }
  IScaleSettings* Settings() const { return settings_.get(); }
  IPin* Input() const { return input_.get(); }
  IPin* Output() const { return output_.get(); }
  PlatformGraph& Platform() { return graph_; }
  CFrameSource* Source() const { return source_.get(); }

 private:
  PlatformGraph graph_;
  ComPtr<CFrameSource> source_;
  ComPtr<IBaseFilter> filter_;
  ComPtr<IResize> resize_;
  ComPtr<IScaleSettings> settings_;
  ComPtr<IPin> input_;
  ComPtr<IPin> output_;
  LONGLONG nextTime_ = 0;
};

}  // namespace corvantis::testing
