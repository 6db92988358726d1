/*
 * Builds a source, filter and sink graph for timing, runs it and takes it apart. Start creates the
 * graph and the filter, applies size and method, adds the three filters, connects source to filter
 * and then filter to sink, and runs before filling the source's buffers. The first step that fails
 * ends Start with a message and leaves what was built so far to Finish, which the destructor also
 * calls.
 */
#include "bench/graph/bench_graph.h"

#include <cstdio>
#include <new>
#include <utility>

#include <corvantis/corvantis.h>

namespace corvantis::bench {
namespace {

// Walks the filter's pins and returns the first with the wanted direction. The result is empty if
// enumeration fails or runs out of pins.
ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction) {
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

// Returns false in every case, so a caller can record the message and leave in one statement.
// E_OUTOFMEMORY, for example, is appended as (0x8007000E).
bool Fail(std::string* error, const char* what, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  *error = std::string(what) + " (" + code + ")";
  return false;
}

}  // namespace

CMediaType RgbType(int32_t width, int32_t height, int32_t bytesPerPixel) {
  CMediaType type(&MEDIATYPE_Video);
  type.SetSubtype(bytesPerPixel == 4 ? &MEDIASUBTYPE_RGB32 : &MEDIASUBTYPE_RGB24);
  type.SetFormatType(&FORMAT_VideoInfo);
  // Rows carry no padding, so this matches a DIB only when a row is a multiple of 4 bytes: 300
  // pixels of 3 bytes give 900, and 200 such rows give 180000.
  const DWORD bytes = static_cast<DWORD>(width) * static_cast<DWORD>(bytesPerPixel) *
                      static_cast<DWORD>(height);
  if (auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)))) {
    info->rcSource = {0, 0, width, height};
    info->rcTarget = {0, 0, width, height};
    BITMAPINFOHEADER& header = info->bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    // A positive height marks the image as bottom-up.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(8 * bytesPerPixel);
    header.biCompression = BI_RGB;
    header.biSizeImage = bytes;
  }
  type.SetSampleSize(bytes);
  type.SetTemporalCompression(FALSE);
  return type;
}

BenchGraph::~BenchGraph() { Finish(); }

bool BenchGraph::Start(IClassFactory* factory, const GraphShape& shape, std::vector<uint8_t> frame,
                       std::string* error) {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                graph_.put_void());
  if (FAILED(hr)) return Fail(error, "cannot create the Filter Graph Manager", hr);
  hr = graph_->QueryInterface(IID_IMediaControl, control_.put_void());
  if (FAILED(hr)) return Fail(error, "the graph has no IMediaControl", hr);
  hr = factory->CreateInstance(nullptr, IID_IBaseFilter, filter_.put_void());
  if (FAILED(hr)) return Fail(error, "cannot create the filter", hr);

  ComPtr<IResize> resize;
  ComPtr<IScaleSettings> scale;
  if (FAILED(hr = filter_->QueryInterface(IID_IResize, resize.put_void())) ||
      FAILED(hr = filter_->QueryInterface(IID_IScaleSettings, scale.put_void()))) {
    return Fail(error, "the filter lacks its control interfaces", hr);
  }
  // put_Size takes the height before the width. The size set here is the same one outType
  // describes when the output pin is connected.
  if (FAILED(hr = resize->put_Size(shape.outHeight, shape.outWidth, RESIZEF_STRETCH))) {
    return Fail(error, "the filter refused the output size", hr);
  }
  if (FAILED(hr = scale->put_Method(shape.method))) return Fail(error, "the filter refused the method", hr);

  const CMediaType inType = RgbType(shape.inWidth, shape.inHeight, shape.bytesPerPixel);
  const CMediaType outType = RgbType(shape.outWidth, shape.outHeight, shape.bytesPerPixel);
  source_ = new (std::nothrow) CBenchSource(inType, std::move(frame));
  sink_ = new (std::nothrow) CBenchSink(outType);
  if (!source_ || !sink_ || !source_->Pin() || !sink_->Pin()) {
    return Fail(error, "out of memory building the graph", E_OUTOFMEMORY);
  }
  source_->SetTypeOnEverySample(shape.typeOnEverySample);
  // These references belong to this object and keep both filters alive after the graph drops its
  // own; Finish releases them last.
  source_->NonDelegatingAddRef();
  sink_->NonDelegatingAddRef();

  if (FAILED(hr = graph_->AddFilter(source_, L"Source")) ||
      FAILED(hr = graph_->AddFilter(filter_.get(), L"Corvantis")) ||
      FAILED(hr = graph_->AddFilter(sink_, L"Sink"))) {
    return Fail(error, "cannot add a filter to the graph", hr);
  }
  // No clock: the frames go through as fast as they are pushed.
  ComPtr<IMediaFilter> timing;
  if (SUCCEEDED(graph_->QueryInterface(IID_IMediaFilter, timing.put_void()))) timing->SetSyncSource(nullptr);

  ComPtr<IPin> filterIn = FindPin(filter_.get(), PINDIR_INPUT);
  ComPtr<IPin> filterOut = FindPin(filter_.get(), PINDIR_OUTPUT);
  if (!filterIn || !filterOut) return Fail(error, "the filter lacks its pins", E_UNEXPECTED);
  // ConnectDirect inserts no converter between the pins, so the filter has to accept exactly this
  // type or the start fails.
  if (FAILED(hr = graph_->ConnectDirect(source_->Pin(), filterIn.get(), &inType))) {
    return Fail(error, "the filter refused the input type", hr);
  }
  if (FAILED(hr = graph_->ConnectDirect(filterOut.get(), sink_->Pin(), &outType))) {
    return Fail(error, "the filter refused the output type", hr);
  }
  if (FAILED(hr = control_->Run())) return Fail(error, "the graph did not run", hr);
  running_ = true;
  // Prefill needs a paused or running graph, so it has to come after Run.
  if (FAILED(hr = source_->Prefill())) return Fail(error, "cannot fill the source's buffers", hr);
  return true;
}

// Tests each pointer before using it, so it works on a partly built graph, and a repeated call
// finds nothing left to do.
void BenchGraph::Finish() {
  if (control_) control_->Stop();
  // Under Wine a graph whose Run failed half way stops nobody: each filter
  // is stopped by hand as well.
  if (source_) source_->Stop();
  if (filter_) filter_->Stop();
  if (sink_) sink_->Stop();
  running_ = false;
  control_.reset();
  if (graph_) {
    // Filters leave the graph while their pointers are still valid; only then are the graph, the
    // filter and finally the source and sink let go.
    if (source_) graph_->RemoveFilter(source_);
    if (filter_) graph_->RemoveFilter(filter_.get());
    if (sink_) graph_->RemoveFilter(sink_);
  }
  graph_.reset();
  filter_.reset();
  if (source_) source_->NonDelegatingRelease();
  if (sink_) sink_->NonDelegatingRelease();
  // Cleared so that the accessors return null instead of a released filter.
  source_ = nullptr;
  sink_ = nullptr;
}

}  // namespace corvantis::bench
