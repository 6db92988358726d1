#include "tools/resize_graph.h"

#include <dvdmedia.h>

#include <new>

#include "tools/corvantis_ids.h"

namespace corvantis::host {
namespace {

// The first pin of `filter` in `direction`; empty when there is none.
ComPtr<IPin> FindPinByDirection(IBaseFilter* filter, PIN_DIRECTION direction) {
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.put())) || !pins) return {};
  for (;;) {
    ComPtr<IPin> pin;
    ULONG fetched = 0;
    if (pins->Next(1, pin.put(), &fetched) != S_OK || fetched != 1 || !pin) return {};
    PIN_DIRECTION found;
    if (SUCCEEDED(pin->QueryDirection(&found)) && found == direction) return pin;
  }
}

bool Fail(std::string* error, const std::string& what, HRESULT hr) {
  *error = what + " (" + DescribeHresult(hr) + ")";
  return false;
}

bool ApplySettings(IBaseFilter* filter, const FilterSettings& settings, std::string* error) {
  ComPtr<IResize> resize;
  HRESULT hr = filter->QueryInterface(IID_IResize, resize.put_void());
  if (FAILED(hr)) return Fail(error, "the filter has no IResize", hr);
  int height = 0, width = 0;
  long flag = 0;
  hr = resize->get_Size(&height, &width, &flag);
  if (FAILED(hr)) return Fail(error, "IResize::get_Size failed", hr);
  if (settings.hasSize) {
    width = settings.width;
    height = settings.height;
  }
  if (settings.hasFlag) flag = settings.flag;
  if (settings.hasSize || settings.hasFlag) {
    hr = resize->put_Size(height, width, flag);
    if (FAILED(hr)) return Fail(error, "the filter refused the output size or flag", hr);
  }
  if (settings.hasMethod) {
    ComPtr<IScaleSettings> scale;
    hr = filter->QueryInterface(IID_IScaleSettings, scale.put_void());
    if (FAILED(hr)) return Fail(error, "the filter has no IScaleSettings", hr);
    hr = scale->put_Method(settings.method);
    if (FAILED(hr)) return Fail(error, "the filter refused scaling method " +
                                           std::to_string(settings.method), hr);
  }
  return true;
}

// The filter's offered output type turned top-down.
bool TopDownProposal(IBaseFilter* filter, CMediaType* proposal, std::string* error) {
  ComPtr<IResize> resize;
  HRESULT hr = filter->QueryInterface(IID_IResize, resize.put_void());
  if (FAILED(hr)) return Fail(error, "the filter has no IResize", hr);
  AM_MEDIA_TYPE offered = {};
  hr = resize->get_MediaType(&offered);
  if (FAILED(hr)) return Fail(error, "IResize::get_MediaType failed", hr);
  *proposal = offered;
  FreeMediaType(offered);
  BITMAPINFOHEADER* header = nullptr;
  if (proposal->formattype == FORMAT_VideoInfo && proposal->cbFormat >= sizeof(VIDEOINFOHEADER)) {
    header = &reinterpret_cast<VIDEOINFOHEADER*>(proposal->pbFormat)->bmiHeader;
  } else if (proposal->formattype == FORMAT_VideoInfo2 &&
             proposal->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    header = &reinterpret_cast<VIDEOINFOHEADER2*>(proposal->pbFormat)->bmiHeader;
  }
  if (!header || !proposal->pbFormat) {
    *error = "the filter's output type has no video header";
    return false;
  }
  if (header->biHeight > 0) header->biHeight = -header->biHeight;
  return true;
}

}  // namespace

ResizeGraph::~ResizeGraph() { Finish(); }

bool ResizeGraph::Start(FilterLoader& loader, const FilterSettings& settings, int32_t inWidth,
                        int32_t inHeight, int32_t bytesPerPixel, REFERENCE_TIME frameDuration,
                        FrameConsumer* consumer, std::string* error) {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IGraphBuilder, graph_.put_void());
  if (FAILED(hr)) return Fail(error, "cannot create the Filter Graph Manager", hr);
  hr = graph_->QueryInterface(IID_IMediaControl, control_.put_void());
  if (FAILED(hr)) return Fail(error, "the graph has no IMediaControl", hr);

  hr = loader.Create(filter_.put());
  if (FAILED(hr) || !filter_) {
    return Fail(error, "cannot create the Corvantis filter (is it registered? try --dll)", hr);
  }
  if (!ApplySettings(filter_.get(), settings, error)) return false;

  source_ = new (std::nothrow) CPushSource(inWidth, inHeight, bytesPerPixel, frameDuration);
  sink_ = new (std::nothrow) CFrameSink(consumer);
  if (!source_ || !sink_ || !source_->Pin() || !sink_->Pin()) {
    return Fail(error, "out of memory building the graph", E_OUTOFMEMORY);
  }
  source_->NonDelegatingAddRef();
  sink_->NonDelegatingAddRef();

  if (FAILED(hr = graph_->AddFilter(source_, L"Frames"))) return Fail(error, "cannot add the source", hr);
  if (FAILED(hr = graph_->AddFilter(filter_.get(), L"Corvantis"))) {
    return Fail(error, "cannot add the filter to the graph", hr);
  }
  if (FAILED(hr = graph_->AddFilter(sink_, L"Sink"))) return Fail(error, "cannot add the sink", hr);

  // No clock: frames go through as fast as they are pushed.
  ComPtr<IMediaFilter> timing;
  if (SUCCEEDED(graph_->QueryInterface(IID_IMediaFilter, timing.put_void()))) {
    timing->SetSyncSource(nullptr);
  }

  ComPtr<IPin> filterIn = FindPinByDirection(filter_.get(), PINDIR_INPUT);
  ComPtr<IPin> filterOut = FindPinByDirection(filter_.get(), PINDIR_OUTPUT);
  if (!filterIn || !filterOut) return Fail(error, "the filter lacks its pins", E_UNEXPECTED);
  hr = graph_->ConnectDirect(source_->Pin(), filterIn.get(), nullptr);
  if (FAILED(hr)) return Fail(error, "the filter refused the input connection", hr);
  if (settings.topDown) {
    CMediaType proposal;
    if (!TopDownProposal(filter_.get(), &proposal, error)) return false;
    sink_->Propose(proposal);
  }
  hr = graph_->ConnectDirect(filterOut.get(), sink_->Pin(), nullptr);
  if (FAILED(hr)) {
    return Fail(error, settings.topDown ? "the filter refused the top-down output connection"
                                        : "the filter refused the output connection",
                hr);
  }
  hr = control_->Run();
  if (FAILED(hr)) return Fail(error, "the graph did not run", hr);
  running_ = true;
  return true;
}

bool ResizeGraph::Push(const uint8_t* pixels, REFERENCE_TIME start, REFERENCE_TIME stop,
                       std::string* error) {
  const HRESULT hr = source_->PushFrame(pixels, source_->FrameBytes(), start, stop);
  if (hr != S_OK) return Fail(error, "a frame did not go through the graph", hr);
  return true;
}

void ResizeGraph::Finish() {
  if (running_) {
    source_->PushEndOfStream();
    control_->Stop();
    running_ = false;
  }
  control_.reset();
  if (graph_) {
    if (source_) graph_->RemoveFilter(source_);
    if (filter_) graph_->RemoveFilter(filter_.get());
    if (sink_) graph_->RemoveFilter(sink_);
  }
  graph_.reset();
  filter_.reset();
  if (source_) source_->NonDelegatingRelease();
  if (sink_) sink_->NonDelegatingRelease();
  source_ = nullptr;
  sink_ = nullptr;
}

}  // namespace corvantis::host
