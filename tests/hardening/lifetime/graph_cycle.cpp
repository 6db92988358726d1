#include "tests/hardening/lifetime/filter_cycle.h"

#include "tests/hardening/lifetime/cycle_steps.h"
#include "tests/support/com_test.h"
#include "tests/support/frame_source.h"
#include "tests/support/platform_graph.h"

namespace corvantis::testing {
namespace {

// Corvantis's output to the grabber and the grabber to the renderer: with
// the filter's own offered type, or with the type the downstream asks for
// on both links (else the grabber has the filter reconnected with its own).
HRESULT ConnectOutput(PlatformGraph& graph, IPin* output, const FrameSetup& s) {
  if (!AsksForLayout(s)) {
    const HRESULT hr = graph.ConnectDirect(output, graph.GrabberInput());
    return FAILED(hr) ? hr : graph.ConnectGrabberToRenderer();
  }
  const CMediaType asked = AskedTypeOf(s);
  const HRESULT hr = graph.ConnectDirect(output, graph.GrabberInput(), &asked);
  if (FAILED(hr)) return hr;
  const ComPtr<IPin> grabberOut = FirstPin(graph.Grabber(), PINDIR_OUTPUT);
  return graph.ConnectDirect(grabberOut.get(), graph.RendererInput(), &asked);
}

// Everything the graph takes is released when this returns, by the graph's
// Destroy or by the owners here.
::testing::AssertionResult StreamInGraph(IBaseFilter* filter, CFrameSource* source,
                                         const CycleSetting& setting,
                                         const std::vector<BYTE>& input,
                                         std::vector<BYTE>* frame) {
  const FrameSetup& s = setting.setup;
  PlatformGraph graph;
  HRESULT hr = graph.Create();
  if (FAILED(hr)) return Failed("graph", hr);
  // No clock: the renderer renders the frame as it comes, on this thread.
  {
    ComPtr<IMediaFilter> media;  // a reference on the graph: gone before Destroy
    if (FAILED(hr = graph.Graph()->QueryInterface(IID_IMediaFilter, media.put_void()))) {
      return Failed("graph IMediaFilter", hr);
    }
    if (FAILED(hr = media->SetSyncSource(nullptr))) return Failed("SetSyncSource", hr);
  }

  if ((hr = graph.Add(filter, L"Corvantis")) != S_OK) return Failed("add Corvantis", hr);
  if ((hr = graph.Add(source, L"Source")) != S_OK) return Failed("add source", hr);
  const ComPtr<IPin> inPin = FirstPin(filter, PINDIR_INPUT);
  const ComPtr<IPin> outPin = FirstPin(filter, PINDIR_OUTPUT);
  if (!inPin || !outPin) return ::testing::AssertionFailure() << "Corvantis has no pins";
  if ((hr = graph.ConnectDirect(source->Pin(), inPin.get())) != S_OK) return Failed("input", hr);
  ::testing::AssertionResult result = ApplySettings(filter, s);
  if (!result) return result;
  if ((hr = ConnectOutput(graph, outPin.get(), s)) != S_OK) return Failed("output", hr);
  // S_FALSE: the renderer completes its pause with the first frame.
  if ((hr = graph.Run()) != S_OK && hr != S_FALSE) return Failed("run", hr);

  FrameMarks marks;
  marks.start = 0;
  marks.stop = 1000;
  hr = source->DeliverFrame(input.data(), static_cast<LONG>(input.size()), marks);
  if (hr != S_OK) return Failed("deliver", hr);
  if ((hr = graph.Stop()) != S_OK) return Failed("stop", hr);
  const std::vector<GrabbedSample> grabbed = graph.Recorder().Samples();
  if (grabbed.size() != 1) {
    return ::testing::AssertionFailure() << grabbed.size() << " frames arrived, not 1";
  }
  *frame = grabbed[0].bytes;

  if (!setting.graphTakesItApart) {
    if (!(result = Unlink(source->Pin(), graph.Graph(), "input link"))) return result;
    if (!(result = Unlink(outPin.get(), graph.Graph(), "output link"))) return result;
    if ((hr = graph.Graph()->RemoveFilter(filter)) != S_OK) return Failed("remove Corvantis", hr);
    if ((hr = graph.Graph()->RemoveFilter(source)) != S_OK) return Failed("remove source", hr);
  }
  graph.Destroy();
  ComPtr<IPin> peer;
  if ((hr = outPin->ConnectedTo(peer.put())) != VFW_E_NOT_CONNECTED) {
    return Failed("the output pin after the graph's release", hr);
  }
  if ((hr = inPin->ConnectedTo(peer.put())) != VFW_E_NOT_CONNECTED) {
    return Failed("the input pin after the graph's release", hr);
  }
  if (graph.Recorder().References() != 0) {
    return ::testing::AssertionFailure() << "the grabber kept its callback";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult RunGraphCycle(const CycleSetting& setting,
                                         const std::vector<BYTE>& input,
                                         std::vector<BYTE>* frame) {
  ComPtr<IBaseFilter> filter;
  ::testing::AssertionResult result = CreateThroughFactory(&filter);
  if (!result) return result;
  ComPtr<CFrameSource> source(new CFrameSource(InputTypeOf(setting.setup), 1));
  result = StreamInGraph(filter.get(), source.get(), setting, input, frame);
  if (!result) return result;
  // Nothing but these owners may hold the two filters now.
  if (!(result = ReleaseLast(filter))) return result << " (Corvantis)";
  if (!(result = ReleaseLast(source))) return result << " (the source)";
  return ::testing::AssertionSuccess();
}

}  // namespace corvantis::testing
