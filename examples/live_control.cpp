// live_control: changes Corvantis's size and method from another thread while frames stream, and prints each frame as it arrives.
//
// Build, in the package's examples folder (i686-w64-mingw32-g++ for a 32-bit program):
//   x86_64-w64-mingw32-g++ -std=c++17 -O2 -I../include live_control.cpp -o live_control.exe -static -lstrmiids -lole32 -luuid
//   cl /nologo /EHsc /I..\include live_control.cpp ole32.lib strmiids.lib
//
// Run, once a DLL of the program's bitness is registered (install.cmd):
//   live_control
//
// The graph: a push source of this file (80 x 60 RGB24 frames, no pixel
// black) -> Corvantis -> a sink of this file, which prints for every frame
// its size and the size of the picture in it (the part that is not black).
// The output pin connects at 64 x 48. A control thread then changes the size,
// flag and method through IResize and IScaleSettings while the source goes
// on pushing; each change shows in the next frame. A connected pin is not
// renegotiated: frames keep the connected 64 x 48 and the picture is drawn
// at the new size inside them. (The source waits for each change to be made
// before it pushes the next frame, so the lines are the same at every run.)
#include <windows.h>
#include <dshow.h>

#include <initguid.h>  // this file defines the identifiers of corvantis.h
#include <corvantis/corvantis.h>

#include <stdio.h>
#include <string.h>

#include <new>

namespace {

constexpr int kInWidth = 80, kInHeight = 60;
constexpr int kOutWidth = 64, kOutHeight = 48;
constexpr int kFrames = 12;

// What the control thread does, and after which frame.
struct Change {
  int afterFrame;
  int height, width;
  long flag;
  int method;
};
const Change kChanges[] = {
    {4, 24, 32, RESIZEF_STRETCH, CORVANTIS_METHOD_LANCZOS},
    {8, 48, 40, RESIZEF_PRESERVEASPECTRATIO, CORVANTIS_METHOD_BILINEAR},
};
constexpr int kChangeCount = sizeof kChanges / sizeof kChanges[0];

// The reference count and QueryInterface of a COM object with one
// interface beside IUnknown.
template <typename Interface>
class Object : public Interface {
 public:
  virtual ~Object() = default;
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Answers(iid)) return E_NOINTERFACE;
    *out = static_cast<Interface*>(this);
    this->AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual bool Answers(REFIID iid) const = 0;

 private:
  LONG refs_ = 1;
};

class Filter;

// The one pin of a filter. Its references are the filter's.
class Pin : public IPin {
 public:
  Pin(Filter* owner, PIN_DIRECTION dir) : owner_(owner), dir_(dir) {}
  virtual ~Pin() {
    if (peer_) peer_->Release();
  }
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP Disconnect() override {
    if (!peer_) return S_FALSE;
    peer_->Release();
    peer_ = nullptr;
    return S_OK;
  }
  STDMETHODIMP ConnectedTo(IPin** pin) override {
    if (!pin) return E_POINTER;
    *pin = peer_;
    if (!peer_) return VFW_E_NOT_CONNECTED;
    peer_->AddRef();
    return S_OK;
  }
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override {
    if (!type) return E_POINTER;
    if (!peer_) return VFW_E_NOT_CONNECTED;
    *type = type_;
    type->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(sizeof format_));
    if (!type->pbFormat) return E_OUTOFMEMORY;
    memcpy(type->pbFormat, &format_, sizeof format_);
    return S_OK;
  }
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* dir) override { return dir ? (*dir = dir_, S_OK) : E_POINTER; }
  STDMETHODIMP QueryId(LPWSTR* id) override {
    if (!id) return E_POINTER;
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(4 * sizeof(WCHAR)));
    if (!*id) return E_OUTOFMEMORY;
    memcpy(*id, dir_ == PINDIR_INPUT ? L"In" : L"Out", (dir_ == PINDIR_INPUT ? 3 : 4) * sizeof(WCHAR));
    return S_OK;
  }
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }
  STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  // The connected frame: RGB24, bottom-up, rows of 4-byte multiples.
  int Width() const { return format_.bmiHeader.biWidth; }
  int Height() const { return format_.bmiHeader.biHeight; }
  int Stride() const { return (Width() * 3 + 3) & ~3; }

 protected:
  Filter* owner_;
  PIN_DIRECTION dir_;
  IPin* peer_ = nullptr;
  AM_MEDIA_TYPE type_ = {};
  VIDEOINFOHEADER format_ = {};
};

// A filter with one pin, no clock and nothing to do on a change of state
// but what Started and Stopping add.
class Filter : public Object<IBaseFilter> {
 public:
  STDMETHODIMP GetClassID(CLSID* id) override { return id ? (*id = CLSID_NULL, S_OK) : E_POINTER; }
  STDMETHODIMP Stop() override {
    if (state_ != State_Stopped) Stopping();
    state_ = State_Stopped;
    return S_OK;
  }
  STDMETHODIMP Pause() override {
    if (state_ == State_Stopped) Started();
    state_ = State_Paused;
    return S_OK;
  }
  STDMETHODIMP Run(REFERENCE_TIME) override {
    if (state_ == State_Stopped) Started();
    state_ = State_Running;
    return S_OK;
  }
  STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override { return state ? (*state = state_, S_OK) : E_POINTER; }
  STDMETHODIMP SetSyncSource(IReferenceClock*) override { return S_OK; }
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override { return clock ? (*clock = nullptr, S_OK) : E_POINTER; }
  STDMETHODIMP EnumPins(IEnumPins** pins) override;
  STDMETHODIMP FindPin(LPCWSTR, IPin** pin) override { return pin ? (*pin = nullptr, VFW_E_NOT_FOUND) : E_POINTER; }
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
    if (!info) return E_POINTER;
    memcpy(info->achName, L"example", 8 * sizeof(WCHAR));
    info->pGraph = graph_;
    if (graph_) graph_->AddRef();
    return S_OK;
  }
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR) override {
    graph_ = graph;  // not counted: the graph holds the filter
    return S_OK;
  }
  STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

  virtual Pin* ThePin() = 0;
  IFilterGraph* Graph() const { return graph_; }

 protected:
  bool Answers(REFIID iid) const override {
    return iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter || iid == IID_IBaseFilter;
  }
  virtual void Started() {}
  virtual void Stopping() {}

 private:
  IFilterGraph* graph_ = nullptr;
  FILTER_STATE state_ = State_Stopped;
};

STDMETHODIMP Pin::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != IID_IPin) return E_NOINTERFACE;
  *out = static_cast<IPin*>(this);
  AddRef();
  return S_OK;
}
STDMETHODIMP_(ULONG) Pin::AddRef() { return owner_->AddRef(); }
STDMETHODIMP_(ULONG) Pin::Release() { return owner_->Release(); }
STDMETHODIMP Pin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = owner_;
  owner_->AddRef();
  info->dir = dir_;
  memcpy(info->achName, dir_ == PINDIR_INPUT ? L"In" : L"Out", (dir_ == PINDIR_INPUT ? 3 : 4) * sizeof(WCHAR));
  return S_OK;
}

// The enumerator of a filter's one pin.
class OnePin final : public Object<IEnumPins> {
 public:
  OnePin(IPin* pin, ULONG next) : pin_(pin), next_(next) { pin_->AddRef(); }
  ~OnePin() override { pin_->Release(); }
  STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override {
    if (!pins) return E_POINTER;
    ULONG got = 0;
    if (count > 0 && next_ == 0) {
      pins[0] = pin_;
      pin_->AddRef();
      next_ = got = 1;
    }
    if (fetched) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    next_ += count;
    return next_ <= 1 ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    next_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumPins** copy) override {
    if (!copy) return E_POINTER;
    *copy = new (std::nothrow) OnePin(pin_, next_);
    return *copy ? S_OK : E_OUTOFMEMORY;
  }

 protected:
  bool Answers(REFIID iid) const override { return iid == IID_IUnknown || iid == IID_IEnumPins; }

 private:
  IPin* pin_;
  ULONG next_;
};

STDMETHODIMP Filter::EnumPins(IEnumPins** pins) {
  if (!pins) return E_POINTER;
  *pins = new (std::nothrow) OnePin(ThePin(), 0);
  return *pins ? S_OK : E_OUTOFMEMORY;
}

// Signalled by the sink after each frame it printed, and by the control
// thread after each change it made.
HANDLE g_frameArrived, g_changeMade;
LONG g_framesSeen;

// The sink's input pin: takes any RGB24 frame with a VIDEOINFOHEADER, uses
// the upstream allocator, and prints every frame.
class SinkPin final : public Pin, public IMemInputPin {
 public:
  explicit SinkPin(Filter* owner) : Pin(owner, PINDIR_INPUT) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out && iid == IID_IMemInputPin) {
      *out = static_cast<IMemInputPin*>(this);
      AddRef();
      return S_OK;
    }
    return Pin::QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return Pin::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Pin::Release(); }

  STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  STDMETHODIMP ReceiveConnection(IPin* peer, const AM_MEDIA_TYPE* type) override {
    if (!peer || !type) return E_POINTER;
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    if (QueryAccept(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    type_ = *type;
    type_.pbFormat = nullptr;
    type_.pUnk = nullptr;
    memcpy(&format_, type->pbFormat, sizeof format_);
    peer_ = peer;
    peer_->AddRef();
    return S_OK;
  }
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override {
    if (type->majortype != MEDIATYPE_Video || type->subtype != MEDIASUBTYPE_RGB24 ||
        type->formattype != FORMAT_VideoInfo || type->cbFormat < sizeof(VIDEOINFOHEADER) || !type->pbFormat) {
      return S_FALSE;
    }
    const BITMAPINFOHEADER& header = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
    return header.biWidth > 0 && header.biHeight > 0 && header.biBitCount == 24 ? S_OK : S_FALSE;
  }
  STDMETHODIMP EndOfStream() override {
    IMediaEventSink* events = nullptr;
    if (owner_->Graph() &&
        SUCCEEDED(owner_->Graph()->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&events)))) {
      events->Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(owner_)));
      events->Release();
    }
    return S_OK;
  }

  STDMETHODIMP GetAllocator(IMemAllocator**) override { return VFW_E_NO_ALLOCATOR; }
  STDMETHODIMP NotifyAllocator(IMemAllocator*, BOOL) override { return S_OK; }
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  STDMETHODIMP Receive(IMediaSample* sample) override {
    BYTE* bytes = nullptr;
    if (!sample || FAILED(sample->GetPointer(&bytes))) return E_POINTER;
    // The picture: the rows and columns that hold a pixel that is not black.
    const long length = sample->GetActualDataLength();
    int left = Width(), right = -1, bottom = Height(), top = -1;
    for (int y = 0; y < Height() && long(y + 1) * Stride() <= length; ++y) {
      const BYTE* row = bytes + y * Stride();
      for (int x = 0; x < Width(); ++x) {
        if (row[3 * x] | row[3 * x + 1] | row[3 * x + 2]) {
          if (x < left) left = x;
          if (x > right) right = x;
          if (y < bottom) bottom = y;
          if (y > top) top = y;
        }
      }
    }
    const int frame = InterlockedIncrement(&g_framesSeen);
    printf("frame %d: %dx%d, %ld bytes, picture %dx%d\n", frame, Width(), Height(), length,
           right < left ? 0 : right - left + 1, top < bottom ? 0 : top - bottom + 1);
    fflush(stdout);
    SetEvent(g_frameArrived);
    return S_OK;
  }
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* done) override {
    long n = 0;
    while (n < count && Receive(samples[n]) == S_OK) ++n;
    if (done) *done = n;
    return S_OK;
  }
  STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }
};

// A renderer, whose end of stream completes the graph.
class Sink final : public Filter, public IAMFilterMiscFlags {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out && iid == IID_IAMFilterMiscFlags) {
      *out = static_cast<IAMFilterMiscFlags*>(this);
      AddRef();
      return S_OK;
    }
    return Filter::QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return Filter::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Filter::Release(); }
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
  Pin* ThePin() override { return &pin_; }

 private:
  SinkPin pin_{this};
};

// The source's output pin: offers one 80 x 60 RGB24 type and, while the
// filter runs, pushes kFrames frames from a thread of its own.
class SourcePin final : public Pin {
 public:
  explicit SourcePin(Filter* owner) : Pin(owner, PINDIR_OUTPUT) {
    type_.majortype = MEDIATYPE_Video;
    type_.subtype = MEDIASUBTYPE_RGB24;
    type_.formattype = FORMAT_VideoInfo;
    type_.bFixedSizeSamples = TRUE;
    type_.cbFormat = sizeof format_;
    format_.bmiHeader.biSize = sizeof format_.bmiHeader;
    format_.bmiHeader.biWidth = kInWidth;
    format_.bmiHeader.biHeight = kInHeight;
    format_.bmiHeader.biPlanes = 1;
    format_.bmiHeader.biBitCount = 24;
    format_.bmiHeader.biCompression = BI_RGB;
    format_.bmiHeader.biSizeImage = Stride() * kInHeight;
    format_.AvgTimePerFrame = 400000;  // 25 frames a second
    type_.lSampleSize = format_.bmiHeader.biSizeImage;
  }
  ~SourcePin() override {
    if (input_) input_->Release();
    if (allocator_) allocator_->Release();
  }

  STDMETHODIMP Connect(IPin* receiver, const AM_MEDIA_TYPE*) override {
    if (!receiver) return E_POINTER;
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    AM_MEDIA_TYPE offered = type_;
    offered.pbFormat = reinterpret_cast<BYTE*>(&format_);
    HRESULT hr = receiver->ReceiveConnection(this, &offered);
    if (FAILED(hr)) return hr;
    hr = receiver->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input_));
    if (SUCCEEDED(hr)) hr = input_->GetAllocator(&allocator_);
    ALLOCATOR_PROPERTIES want = {1, long(format_.bmiHeader.biSizeImage), 1, 0}, got = {};
    if (SUCCEEDED(hr)) hr = allocator_->SetProperties(&want, &got);
    if (SUCCEEDED(hr) && got.cbBuffer < want.cbBuffer) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = input_->NotifyAllocator(allocator_, FALSE);
    if (FAILED(hr)) {
      receiver->Disconnect();
      return hr;
    }
    peer_ = receiver;
    peer_->AddRef();
    return S_OK;
  }
  STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_FALSE; }
  STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }

  void Start() {
    if (!allocator_ || FAILED(allocator_->Commit())) return;
    thread_ = CreateThread(nullptr, 0, Push, this, 0, nullptr);
  }
  void Finish() {
    if (!thread_) return;
    allocator_->Decommit();  // wakes a GetBuffer that waits
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }

 private:
  static DWORD WINAPI Push(void* self) {
    static_cast<SourcePin*>(self)->PushFrames();
    return 0;
  }
  void PushFrames() {
    int change = 0;
    for (int frame = 1; frame <= kFrames; ++frame) {
      IMediaSample* sample = nullptr;
      if (FAILED(allocator_->GetBuffer(&sample, nullptr, nullptr, 0))) return;
      BYTE* bytes = nullptr;
      sample->GetPointer(&bytes);
      for (int y = 0; y < kInHeight; ++y) {
        for (int x = 0; x < kInWidth; ++x) {
          BYTE* pixel = bytes + y * Stride() + 3 * x;
          pixel[0] = BYTE(40 + 2 * x);  // blue
          pixel[1] = BYTE(40 + 3 * y);  // green
          pixel[2] = BYTE(40 + 8 * frame);  // red
        }
      }
      REFERENCE_TIME start = (frame - 1) * format_.AvgTimePerFrame, stop = start + format_.AvgTimePerFrame;
      sample->SetTime(&start, &stop);
      sample->SetSyncPoint(TRUE);
      sample->SetActualDataLength(format_.bmiHeader.biSizeImage);
      const HRESULT hr = input_->Receive(sample);
      sample->Release();
      if (hr != S_OK) return;
      // The control thread's change, if one comes after this frame.
      if (change < kChangeCount && kChanges[change].afterFrame == frame) {
        WaitForSingleObject(g_changeMade, 10000);
        ++change;
      }
    }
    peer_->EndOfStream();
  }

  IMemInputPin* input_ = nullptr;
  IMemAllocator* allocator_ = nullptr;
  HANDLE thread_ = nullptr;
};

class Source final : public Filter {
 public:
  Pin* ThePin() override { return &pin_; }

 protected:
  // The graph pauses or runs every filter, downstream first.
  void Started() override { pin_.Start(); }
  void Stopping() override { pin_.Finish(); }

 private:
  SourcePin pin_{this};
};

struct ControlArgs {
  IResize* resize;
  IScaleSettings* settings;
};

// The control thread: each change after its frame has arrived.
DWORD WINAPI Control(void* p) {
  const ControlArgs* args = static_cast<ControlArgs*>(p);
  for (const Change& c : kChanges) {
    while (g_framesSeen < c.afterFrame) {
      if (WaitForSingleObject(g_frameArrived, 10000) != WAIT_OBJECT_0) return 1;
    }
    HRESULT hr = args->resize->put_Size(c.height, c.width, c.flag);
    if (SUCCEEDED(hr)) hr = args->settings->put_Method(c.method);
    printf("control: size %dx%d, flag %ld, method %d: 0x%08lX\n", c.width, c.height, c.flag, c.method,
           static_cast<unsigned long>(hr));
    fflush(stdout);
    SetEvent(g_changeMade);
  }
  return 0;
}

int Fail(const char* what, HRESULT hr) {
  fprintf(stderr, "live_control: %s (0x%08lX)\n", what, static_cast<unsigned long>(hr));
  return 1;
}

int Run() {
  IGraphBuilder* graph = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph));
  if (FAILED(hr)) return Fail("cannot create the filter graph", hr);
  IBaseFilter* corvantis = nullptr;
  IResize* resize = nullptr;
  IScaleSettings* settings = nullptr;
  hr = CoCreateInstance(CLSID_Corvantis, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                        reinterpret_cast<void**>(&corvantis));
  if (FAILED(hr)) {
    graph->Release();
    return Fail("cannot create Corvantis: is a DLL of this program's bitness registered?", hr);
  }
  corvantis->QueryInterface(IID_IResize, reinterpret_cast<void**>(&resize));
  corvantis->QueryInterface(IID_IScaleSettings, reinterpret_cast<void**>(&settings));
  Source* source = new Source;
  Sink* sink = new Sink;

  // The size the output pin connects at.
  hr = resize && settings ? resize->put_Size(kOutHeight, kOutWidth, RESIZEF_STRETCH) : E_NOINTERFACE;
  if (SUCCEEDED(hr)) hr = settings->put_Method(CORVANTIS_METHOD_NEAREST);
  if (SUCCEEDED(hr)) hr = graph->AddFilter(source, L"Source");
  if (SUCCEEDED(hr)) hr = graph->AddFilter(corvantis, L"Corvantis");
  if (SUCCEEDED(hr)) hr = graph->AddFilter(sink, L"Sink");
  IEnumPins* pins = nullptr;
  IPin* corvantisIn = nullptr;
  IPin* corvantisOut = nullptr;
  if (SUCCEEDED(hr)) hr = corvantis->EnumPins(&pins);
  if (SUCCEEDED(hr) && (pins->Next(1, &corvantisIn, nullptr) != S_OK || pins->Next(1, &corvantisOut, nullptr) != S_OK)) {
    hr = VFW_E_NOT_FOUND;
  }
  if (SUCCEEDED(hr)) hr = graph->ConnectDirect(source->ThePin(), corvantisIn, nullptr);
  if (SUCCEEDED(hr)) hr = graph->ConnectDirect(corvantisOut, sink->ThePin(), nullptr);
  int rc = 0;
  if (FAILED(hr)) {
    rc = Fail("cannot build the graph", hr);
  } else {
    IMediaFilter* timing = nullptr;
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&timing)))) {
      timing->SetSyncSource(nullptr);  // as fast as the frames come
      timing->Release();
    }
    ControlArgs args = {resize, settings};
    HANDLE control = CreateThread(nullptr, 0, Control, &args, 0, nullptr);
    IMediaControl* media = nullptr;
    IMediaEvent* events = nullptr;
    long code = 0;
    hr = graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&media));
    if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    if (SUCCEEDED(hr)) hr = media->Run();
    if (SUCCEEDED(hr)) hr = events->WaitForCompletion(20000, &code);
    if (media) media->Stop();
    if (FAILED(hr) || code != EC_COMPLETE) rc = Fail("the stream did not complete", FAILED(hr) ? hr : code);
    if (control) {
      WaitForSingleObject(control, INFINITE);
      CloseHandle(control);
    }
    if (events) events->Release();
    if (media) media->Release();
  }
  if (corvantisOut) corvantisOut->Release();
  if (corvantisIn) corvantisIn->Release();
  if (pins) pins->Release();
  if (settings) settings->Release();
  if (resize) resize->Release();
  corvantis->Release();
  sink->Release();
  source->Release();
  graph->Release();
  return rc;
}

}  // namespace

int main() {
  g_frameArrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_changeMade = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return Fail("COM does not start", E_FAIL);
  const int rc = Run();
  CoUninitialize();
  return rc;
}
