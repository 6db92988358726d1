/*
 * Builds a running filter graph around one Corvantis filter and feeds it frames. Start first calls
 * ConnectInput, which creates the graph, obtains the filter and joins the source to it; it then
 * sets size and method, connects the output side and runs the graph. Each of these steps ends the
 * build at its first failure. Push comes after Start and hands frames to the source with
 * consecutive time stamps.
 */
#include "tests/module/corvantis_graph.h"

#include <gtest/gtest.h>

#include <utility>

#include "tests/filter/test_media_types.h"
#include "tests/module/corvantis_dll.h"

namespace corvantis::testing {
namespace {

::testing::AssertionResult Failed(const char* what, HRESULT hr) {
  return ::testing::AssertionFailure() << what << ": 0x" << std::hex << hr;
}

const GUID& SubtypeOf(int bytesPerPixel) {
  return bytesPerPixel == 3 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32;
}

}  // namespace

CorvantisGraph::CorvantisGraph() = default;

CorvantisGraph::CorvantisGraph(ComPtr<IBaseFilter> filter) : filter_(std::move(filter)) {}

CorvantisGraph::~CorvantisGraph() {
  // The graph is destroyed while the filters and pins it joined are still held here. The pins and
  // control interfaces are then released ahead of the filter they came from.
  graph_.Destroy();
  input_.reset();
  output_.reset();
  resize_.reset();
  settings_.reset();
  filter_.reset();
  source_.reset();
}

::testing::AssertionResult CorvantisGraph::ConnectInput(const GUID& subtype, LONG width, LONG height) {
  HRESULT hr = graph_.Create();
  if (FAILED(hr)) return Failed("graph", hr);
  // No clock: the renderer renders each frame as it comes.
  ComPtr<IMediaFilter> media;
  if (FAILED(hr = graph_.Graph()->QueryInterface(IID_IMediaFilter, media.put_void()))) {
    return Failed("graph IMediaFilter", hr);
  }
  if (FAILED(hr = media->SetSyncSource(nullptr))) return Failed("SetSyncSource", hr);

  // A filter given to the constructor is kept; the DLL is asked only when there is none.
  if (!filter_) filter_ = CorvantisDll::Get().Create<IBaseFilter>(IID_IBaseFilter);
  if (!filter_) return ::testing::AssertionFailure() << "no filter from the DLL";
  filter_->QueryInterface(IID_IResize, resize_.put_void());
  filter_->QueryInterface(IID_IScaleSettings, settings_.put_void());
  if (FAILED(hr = graph_.Add(filter_.get(), L"Corvantis"))) return Failed("add Corvantis", hr);
  input_ = FirstPin(filter_.get(), PINDIR_INPUT);
  output_ = FirstPin(filter_.get(), PINDIR_OUTPUT);
  if (!input_ || !output_) return ::testing::AssertionFailure() << "Corvantis has no pins";

  source_ = ComPtr<CFrameSource>(new CFrameSource(VideoInfoType(subtype, width, height), 1));
  if (FAILED(hr = graph_.Add(source_.get(), L"Source"))) return Failed("add source", hr);
  if (FAILED(hr = graph_.ConnectDirect(source_->Pin(), input_.get()))) return Failed("input", hr);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult CorvantisGraph::Start(const FrameSetup& s) {
  ::testing::AssertionResult connected = ConnectInput(SubtypeOf(s.bytesPerPixel), s.inWidth, s.inHeight);
  if (!connected) return connected;
  // Height comes before width in put_Size. The size is set before the output connects, because the
  // type of that connection carries it. Comparing with S_OK also stops on other success codes,
  // such as S_FALSE.
  HRESULT hr = resize_->put_Size(s.outHeight, s.outWidth, s.flag);
  if (hr != S_OK) return Failed("put_Size", hr);
  if ((hr = settings_->put_Method(s.method)) != S_OK) return Failed("put_Method", hr);

  // For a 10 x 4 output, top-down with a pitch of 12, the asked type has width 12 and height -4.
  // Bottom-up with a pitch of 10 takes the other branch, where no type is asked for.
  if (s.flip || s.outBiWidth != s.outWidth) {
    // The grabber passes its output's type up to its input, so the renderer
    // is asked for the same type, or the grabber would have the filter
    // reconnected with the filter's own.
    const CMediaType asked =
        VideoInfoType(SubtypeOf(s.bytesPerPixel), s.outBiWidth, s.flip ? -s.outHeight : s.outHeight);
    if (FAILED(hr = graph_.ConnectDirect(output_.get(), graph_.GrabberInput(), &asked))) {
      return Failed("output", hr);
    }
    const ComPtr<IPin> grabberOut = FirstPin(graph_.Grabber(), PINDIR_OUTPUT);
    const ComPtr<IPin> rendererIn = FirstPin(graph_.Renderer(), PINDIR_INPUT);
    hr = graph_.ConnectDirect(grabberOut.get(), rendererIn.get(), &asked);
  } else {
    if (FAILED(hr = graph_.ConnectDirect(output_.get(), graph_.GrabberInput()))) {
      return Failed("output", hr);
    }
    hr = graph_.ConnectGrabberToRenderer();
  }
  if (FAILED(hr)) return Failed("renderer", hr);
  if (FAILED(hr = graph_.Run())) return Failed("run", hr);
  return ::testing::AssertionSuccess();
}

// Each frame starts where the one before it stopped: 0 to 1000, then 1000 to 2000. The time moves
// on even when the delivery fails.
HRESULT CorvantisGraph::Push(const std::vector<BYTE>& input) {
  FrameMarks marks;
  marks.start = nextTime_;
  marks.stop = nextTime_ + 1000;
  nextTime_ += 1000;
  return source_->DeliverFrame(input.data(), static_cast<LONG>(input.size()), marks);
}

}  // namespace corvantis::testing
