/*
 * Builds a DirectShow graph of push source, resize filter and sink, sends frames through it and
 * tears it down. Start creates and configures the filter, checks that the frames fit the address
 * space, then connects and runs the graph. Both Push overloads hand a frame to the source, and
 * Delivered turns the result into success or an error text. Finish undoes whatever part of Start
 * was reached, and the destructor calls it too, so a Start that fails half way needs no clean-up
 * of its own.
 */
#include "tools/resize_graph.h"

#include "core/frame_format.h"

#include <dvdmedia.h>

#include <cstdint>
#include <new>

#include <corvantis/corvantis.h>

#include "framework/bitmap_header.h"
#include "tools/image.h"
#include "tools/output_size.h"

namespace corvantis::host {
namespace {

// The first pin of `filter` in `direction`; empty when there is none.
ComPtr<IPin> FindPinByDirection(IBaseFilter* filter, PIN_DIRECTION direction) {
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.put())) || !pins) return {};
  for (;;) {
    // Declared inside the loop, so a pin that points the other way is released before the next is
    // fetched.
    ComPtr<IPin> pin;
    ULONG fetched = 0;
    if (pins->Next(1, pin.put(), &fetched) != S_OK || fetched != 1 || !pin) return {};
    PIN_DIRECTION found;
    if (SUCCEEDED(pin->QueryDirection(&found)) && found == direction) return pin;
  }
}

// Returns false in every case, so a caller can set the error text and leave in one return
// statement.
bool Fail(std::string* error, const std::string& what, HRESULT hr) {
  *error = what + " (" + DescribeHresult(hr) + ")";
  return false;
}

std::string SettingsText(int32_t width, int32_t height, long flag) {
  return std::to_string(width) + "x" + std::to_string(height) + " with flag " +
         std::to_string(flag);
}

// Both frames, and a second buffer of each (the host's own copy, or the
// platform's bitmaps for the drawing methods), must fit the address space.
// Reserving them, and giving them back at once, tells before any graph
// exists; a graph whose allocator fails cannot be run, only torn down.
bool FramesFit(int32_t inWidth, int32_t inHeight, int32_t bytesPerPixel, int32_t outWidth,
               int32_t outHeight, std::string* error) {
  // Widened to 64 bits before multiplying: 40000x40000 pixels of 4 bytes make 6,400,000,000 bytes,
  // more than 32 bits hold.
  const uint64_t inBytes = uint64_t(DibStride(8 * bytesPerPixel, inWidth)) * uint64_t(inHeight);
  const uint64_t outBytes = uint64_t(bytesPerPixel) * uint64_t(outWidth) * uint64_t(outHeight);
  const uint64_t sizes[] = {inBytes, outBytes, inBytes, outBytes};
  void* reserved[4] = {};
  bool fit = true;
  // All four blocks are held at the same time, since each might fit alone but not together. The
  // SIZE_MAX test comes before the cast, which would cut a larger size short in a 32-bit process.
  // MEM_RESERVE takes addresses only, no memory.
  for (int i = 0; i < 4 && fit; ++i) {
    fit = sizes[i] <= SIZE_MAX &&
          (reserved[i] = VirtualAlloc(nullptr, static_cast<SIZE_T>(sizes[i]), MEM_RESERVE,
                                      PAGE_NOACCESS)) != nullptr;
  }
  // Entries after a failed reservation are still null and are skipped.
  for (void* block : reserved) {
    if (block) VirtualFree(block, 0, MEM_RELEASE);
  }
  if (fit) return true;
  // The message blames the larger frame. On a tie it names the output, whose size the user can
  // change with --size.
  const bool outputTooLarge = outBytes >= inBytes;
  const int32_t w = outputTooLarge ? outWidth : inWidth;
  const int32_t h = outputTooLarge ? outHeight : inHeight;
  *error = std::string(outputTooLarge ? "the output" : "the input") + " frame of " +
           std::to_string(w) + "x" + std::to_string(h) + " pixels (" +
           std::to_string(outputTooLarge ? outBytes : inBytes) +
           " bytes) is too large to allocate in this process: " +
           (outputTooLarge ? "choose a smaller --size" : "use a smaller picture");
  return false;
}

// Starts from the filter's own size and flag and overlays what the user set, so the out values
// describe the output either way. They are written only once the filter has taken the size and
// flag.
bool ApplySettings(IBaseFilter* filter, const FilterSettings& settings, int32_t* outWidth,
                   int32_t* outHeight, long* outFlag, bool* refused, std::string* error) {
  ComPtr<IResize> resize;
  HRESULT hr = filter->QueryInterface(IID_IResize, resize.put_void());
  if (FAILED(hr)) return Fail(error, "the filter has no IResize", hr);
  int height = 0, width = 0;
  long flag = 0;
  // Height comes before width here, the reverse of SetOutputSize below.
  hr = resize->get_Size(&height, &width, &flag);
  if (FAILED(hr)) return Fail(error, "IResize::get_Size failed", hr);
  if (settings.hasSize) {
    width = settings.width;
    height = settings.height;
  }
  if (settings.hasFlag) flag = settings.flag;
  // Size and flag travel in one call, so a flag given alone is sent with the width and height just
  // read from the filter.
  if (settings.hasSize || settings.hasFlag) {
    hr = SetOutputSize(resize.get(), width, height, flag);
    // Only E_INVALIDARG counts as a bad choice by the user; RunResize then exits with 2 instead of
    // 1.
    if (FAILED(hr)) {
      *refused = hr == E_INVALIDARG;
      return Fail(error, "the filter refused the output size " +
                             SettingsText(width, height, flag), hr);
    }
  }
  *outWidth = width;
  *outHeight = height;
  *outFlag = flag;
  // IScaleSettings is asked for only when a method was chosen, so a filter without it still works
  // on its default.
  if (settings.hasMethod) {
    ComPtr<IScaleSettings> scale;
    hr = filter->QueryInterface(IID_IScaleSettings, scale.put_void());
    if (FAILED(hr)) return Fail(error, "the filter has no IScaleSettings", hr);
    hr = scale->put_Method(settings.method);
    if (FAILED(hr)) {
      *refused = hr == E_INVALIDARG;
      return Fail(error, "the filter does not offer scaling method " +
                             std::to_string(settings.method), hr);
    }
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
  BITMAPINFOHEADER* header = BitmapHeaderOf(*proposal);
  if (!header || !proposal->pbFormat) {
    *error = "the filter's output type has no video header";
    return false;
  }
  // In a bitmap header a negative height means top row first: 480 becomes -480, while a height
  // already negative stays as it is.
  if (header->biHeight > 0) header->biHeight = -header->biHeight;
  return true;
}

}  // namespace

ResizeGraph::~ResizeGraph() { Finish(); }

// COM must be initialised on the calling thread. The filter is created and configured before our
// own two ends, because the memory check and the sink both need the output size it settles on. A
// failure returns at once and leaves the pieces in the members for Finish.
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
  if (!ApplySettings(filter_.get(), settings, &outWidth_, &outHeight_, &outFlag_,
                     &settingRefused_, error)) {
    return false;
  }
  if (!FramesFit(inWidth, inHeight, bytesPerPixel, outWidth_, outHeight_, error)) return false;

  source_ = new (std::nothrow) CPushSource(inWidth, inHeight, bytesPerPixel, frameDuration);
  sink_ = new (std::nothrow) CFrameSink(consumer, {outWidth_, outHeight_, bytesPerPixel});
  if (!source_ || !sink_ || !source_->Pin() || !sink_->Pin()) {
    return Fail(error, "out of memory building the graph", E_OUTOFMEMORY);
  }
  // These references belong to this class and keep the raw pointers valid until Finish gives them
  // back, after the graph has dropped the filters.
  source_->NonDelegatingAddRef();
  sink_->NonDelegatingAddRef();

  // Set before the first AddFilter, so that Finish stops the filters even when a later step of
  // Start fails.
  built_ = true;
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
  // ConnectDirect joins exactly these two pins; the graph manager cannot slip a converter between
  // them.
  hr = graph_->ConnectDirect(source_->Pin(), filterIn.get(), nullptr);
  if (FAILED(hr)) return Fail(error, "the filter refused the input connection", hr);
  // Belongs between the two connections: the type is read with the input already connected, and
  // the sink must hold the proposal before its own pin connects.
  if (settings.topDown) {
    CMediaType proposal;
    if (!TopDownProposal(filter_.get(), &proposal, error)) return false;
    sink_->Propose(proposal);
  }
  hr = graph_->ConnectDirect(filterOut.get(), sink_->Pin(), nullptr);
  // The sink's own reason is more precise than the general texts below, so it wins when there is
  // one.
  if (FAILED(hr) && !sink_->Refusal().empty()) return Fail(error, sink_->Refusal(), hr);
  if (FAILED(hr)) {
    return Fail(error, settings.topDown ? "the filter refused the top-down output connection"
                                        : "the filter refused the output connection",
                hr);
  }
  // The size and flag the frames will have, read back before the first.
  ComPtr<IResize> resize;
  hr = filter_->QueryInterface(IID_IResize, resize.put_void());
  if (FAILED(hr)) return Fail(error, "the filter has no IResize", hr);
  if (!CheckOutputSize(resize.get(), outWidth_, outHeight_, outFlag_, error)) return false;
  hr = control_->Run();
  if (FAILED(hr)) return Fail(error, "the graph did not run", hr);
  // Set only after Run succeeded, so Finish sends an end of stream only into a graph that ran.
  running_ = true;
  return true;
}

// Start must have succeeded and Finish not yet been called, as source_ is used unchecked.
bool ResizeGraph::Push(const uint8_t* pixels, REFERENCE_TIME start, REFERENCE_TIME stop,
                       std::string* error) {
  return Delivered(source_->PushFrame(pixels, source_->FrameBytes(), start, stop), error);
}

bool ResizeGraph::Push(FrameFiller& filler, REFERENCE_TIME start, REFERENCE_TIME stop,
                       std::string* error) {
  const HRESULT hr = source_->PushFrame(filler, start, stop);
  // S_FALSE means the filler stopped. It has to be caught here, since Delivered would report it as
  // a lost frame.
  if (hr == S_FALSE) return false;
  return Delivered(hr, error);
}

// Tests for S_OK itself, not SUCCEEDED: another success code also counts as a frame that did not
// arrive.
bool ResizeGraph::Delivered(HRESULT hr, std::string* error) const {
  if (hr == S_OK) return true;
  // The sink's words for a frame it would not write come first.
  const std::string refusal = sink_->Refusal();
  return Fail(error, refusal.empty() ? "a frame did not go through the graph" : refusal, hr);
}

// May be called repeatedly: the flags and pointers are cleared, so a second call does nothing. The
// output size and SettingRefused() stay readable afterwards.
void ResizeGraph::Finish() {
  if (running_) source_->PushEndOfStream();
  if (built_ && control_) control_->Stop();
  // When Run fails half way, the graph under Wine keeps its own state as
  // stopped and its Stop then stops nobody: the filters it had paused stay
  // paused, their pins refuse to disconnect, and releasing the graph retries
  // removing them for good. Every filter is stopped here by hand.
  if (built_) {
    if (source_) source_->Stop();
    if (filter_) filter_->Stop();
    if (sink_) sink_->Stop();
  }
  running_ = false;
  built_ = false;
  // This interface is a reference on the graph itself; while held, graph_.reset() below could not
  // free the graph.
  control_.reset();
  // The filters leave the graph while our references still keep them alive.
  if (graph_) {
    if (source_) graph_->RemoveFilter(source_);
    if (filter_) graph_->RemoveFilter(filter_.get());
    if (sink_) graph_->RemoveFilter(sink_);
  }
  graph_.reset();
  filter_.reset();
  // Our references go last, and the pointers are nulled so that InputFrameBytes() returns 0 from
  // then on.
  if (source_) source_->NonDelegatingRelease();
  if (sink_) sink_->NonDelegatingRelease();
  source_ = nullptr;
  sink_ = nullptr;
}

}  // namespace corvantis::host
