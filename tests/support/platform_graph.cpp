/*
 * Runs a DirectShow graph that ends in a Sample Grabber and a Null Renderer, and keeps a copy of
 * what reaches the grabber. Create must succeed before filters are added, connected and run.
 * Samples then arrive through SampleCB and are stored under a lock, while tests read copies from
 * their own thread. WaitForEvent drains the graph's event queue into a list, so events that arrive
 * early or out of order can still be found.
 */
#include "tests/support/platform_graph.h"

#include <qedit.h>

namespace corvantis::testing {

namespace {

// qedit's Sample Grabber and Null Renderer.
const CLSID kSampleGrabberClass = {0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
const CLSID kNullRendererClass = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

}  // namespace

HRESULT STDMETHODCALLTYPE GrabberRecorder::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
    *ppv = static_cast<ISampleGrabberCB*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE GrabberRecorder::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refCount_)); }
// Reaching zero does not delete the object. Its lifetime belongs to whoever holds it, and
// PlatformGraph hands the grabber the address of its own recorder_.
ULONG STDMETHODCALLTYPE GrabberRecorder::Release() { return static_cast<ULONG>(InterlockedDecrement(&refCount_)); }

HRESULT STDMETHODCALLTYPE GrabberRecorder::SampleCB(double, IMediaSample* sample) {
  GrabbedSample seen = {};
  // The result code is kept with the times, because it tells whether a start or stop was set at
  // all.
  seen.timeResult = sample->GetTime(&seen.start, &seen.stop);
  seen.mediaTimeResult = sample->GetMediaTime(&seen.mediaStart, &seen.mediaStop);
  // Compared with S_OK because the "no" answer, S_FALSE, would also pass SUCCEEDED.
  seen.syncPoint = sample->IsSyncPoint() == S_OK;
  seen.preroll = sample->IsPreroll() == S_OK;
  seen.discontinuity = sample->IsDiscontinuity() == S_OK;
  BYTE* data = nullptr;
  if (SUCCEEDED(sample->GetPointer(&data)) && data) {
    const LONG length = sample->GetActualDataLength();
    // The bytes are copied because the buffer can be reused for another frame once the callback
    // has returned.
    if (length > 0) seen.bytes.assign(data, data + length);
  }
  seen.identity = sample;
  // Taken only after the frame has been copied, so readers wait for the push alone.
  CAutoLock lock(&lock_);
  samples_.push_back(std::move(seen));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GrabberRecorder::BufferCB(double, BYTE*, LONG) { return S_OK; }

std::vector<GrabbedSample> GrabberRecorder::Samples() {
  CAutoLock lock(&lock_);
  return samples_;
}

size_t GrabberRecorder::Count() {
  CAutoLock lock(&lock_);
  return samples_.size();
}

PlatformGraph::PlatformGraph() = default;

PlatformGraph::~PlatformGraph() { Destroy(); }

// Stops at the first failure and leaves what was made so far in the members; Destroy copes with
// such a partly built graph.
HRESULT PlatformGraph::Create() {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                graph_.put_void());
  if (FAILED(hr)) return hr;
  if (FAILED(hr = graph_->QueryInterface(IID_IMediaControl, control_.put_void()))) return hr;
  if (FAILED(hr = graph_->QueryInterface(IID_IMediaEvent, mediaEvent_.put_void()))) return hr;
  hr = CoCreateInstance(kSampleGrabberClass, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                        grabber_.put_void());
  if (FAILED(hr)) return hr;
  // grab_ is a raw pointer, unlike the other interfaces here, so Destroy has to release it by
  // hand.
  if (FAILED(hr = grabber_->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grab_)))) return hr;
  hr = CoCreateInstance(kNullRendererClass, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                        renderer_.put_void());
  if (FAILED(hr)) return hr;
  if (FAILED(hr = grab_->SetBufferSamples(FALSE))) return hr;
  // The 0 selects SampleCB, which receives the sample itself with its times and flags; BufferCB
  // would get only the bytes.
  if (FAILED(hr = grab_->SetCallback(&recorder_, 0))) return hr;
  if (FAILED(hr = graph_->AddFilter(grabber_.get(), L"Sample Grabber"))) return hr;
  if (FAILED(hr = graph_->AddFilter(renderer_.get(), L"Null Renderer"))) return hr;
  grabberIn_ = FirstPin(grabber_.get(), PINDIR_INPUT);
  grabberOut_ = FirstPin(grabber_.get(), PINDIR_OUTPUT);
  rendererIn_ = FirstPin(renderer_.get(), PINDIR_INPUT);
  if (!grabberIn_ || !grabberOut_ || !rendererIn_) return E_UNEXPECTED;
  return S_OK;
}

// Stopping first ends streaming before anything is taken apart, and clearing the callback makes
// the grabber let go of the recorder. The null checks and resets allow a second call, such as the
// destructor's after an explicit one.
void PlatformGraph::Destroy() {
  if (control_) control_->Stop();
  if (grab_) {
    grab_->SetCallback(nullptr, 0);
    grab_->Release();
    grab_ = nullptr;
  }
  grabberIn_.reset();
  grabberOut_.reset();
  rendererIn_.reset();
  grabber_.reset();
  renderer_.reset();
  mediaEvent_.reset();
  control_.reset();
  graph_.reset();
}

HRESULT PlatformGraph::Add(IBaseFilter* filter, const wchar_t* name) { return graph_->AddFilter(filter, name); }

HRESULT PlatformGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) {
  return graph_->ConnectDirect(out, in, type);
}

HRESULT PlatformGraph::ConnectGrabberToRenderer() {
  // ConnectDirect adds no filters in between, and the null type leaves the choice of media type to
  // the two pins.
  return graph_->ConnectDirect(grabberOut_.get(), rendererIn_.get(), nullptr);
}

HRESULT PlatformGraph::Run() { return control_->Run(); }
HRESULT PlatformGraph::Pause() { return control_->Pause(); }
HRESULT PlatformGraph::Stop() { return control_->Stop(); }

// Events saved by earlier waits are searched first, so tests may ask for events in a different
// order from their arrival. A timeout of 0 looks only at those saved events.
bool PlatformGraph::WaitForEvent(long code, DWORD timeoutMs, LONG_PTR* param1, LONG_PTR* param2) {
  if (TakeSeen(code, param1, param2)) return true;
  const DWORD begin = GetTickCount();
  for (;;) {
    // The time left shrinks with each unrelated event: with 5000 ms allowed and 1200 spent, the
    // next wait is 3800. Unsigned subtraction stays right when the tick count wraps.
    const DWORD spent = GetTickCount() - begin;
    if (spent >= timeoutMs) return false;
    long seen = 0;
    LONG_PTR p1 = 0;
    LONG_PTR p2 = 0;
    if (mediaEvent_->GetEvent(&seen, &p1, &p2, static_cast<long>(timeoutMs - spent)) != S_OK) return false;
    // Parameters are kept as values only; none of the events asked for
    // carries an allocated one.
    mediaEvent_->FreeEventParams(seen, p1, p2);
    // Saved whether or not it matches, so a later wait for another code can still find it.
    events_.push_back(Event{seen, p1, p2, false});
    if (TakeSeen(code, param1, param2)) return true;
  }
}

bool PlatformGraph::TakeSeen(long code, LONG_PTR* param1, LONG_PTR* param2) {
  for (Event& event : events_) {
    if (event.taken || event.code != code) continue;
    // Marked instead of erased. The oldest untaken match wins, so two events with the same code
    // satisfy two separate waits.
    event.taken = true;
    if (param1) *param1 = event.param1;
    if (param2) *param2 = event.param2;
    return true;
  }
  return false;
}

ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.put()))) return ComPtr<IPin>();
  for (;;) {
    ComPtr<IPin> pin;
    ULONG fetched = 0;
    // The end of the list and a failed call both give an empty pointer, which Create turns into
    // E_UNEXPECTED.
    if (pins->Next(1, pin.put(), &fetched) != S_OK || fetched != 1) return ComPtr<IPin>();
    PIN_DIRECTION seen;
    if (SUCCEEDED(pin->QueryDirection(&seen)) && seen == direction) return pin;
  }
}

}  // namespace corvantis::testing
