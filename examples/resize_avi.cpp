// resize_avi: resizes the video of an AVI file through Corvantis in a DirectShow graph and writes a new AVI file.
//
// Build, in the package's examples folder (i686-w64-mingw32-g++ for a 32-bit program):
//   x86_64-w64-mingw32-g++ -std=c++17 -O2 -I../include resize_avi.cpp -o resize_avi.exe -static -lgdiplus -lstrmiids -lole32 -luuid
//   cl /nologo /EHsc /I..\include resize_avi.cpp gdiplus.lib ole32.lib strmiids.lib
//
// Run, once a DLL of the program's bitness is registered (install.cmd):
//   resize_avi IN.avi OUT.avi WIDTH HEIGHT [FLAG [METHOD]]
// FLAG and METHOD are numbers: RESIZEF_ values 0 to 3 (default 1, crop) and
// CORVANTIS_METHOD_ codes 0 to 14 (default 10, nearest neighbour).
//
// The graph: File Source -> AVI Splitter -> (a decoder, if the video is
// compressed: IGraphBuilder::Connect finds one) -> Corvantis -> AVI Mux ->
// a file (the platform's File Writer, or a small writer of this file's
// own where that cannot take the mux's IStream writes). Only the first video stream is written; Corvantis takes
// uncompressed RGB24 and RGB32 frames.
#include <windows.h>
#include <dshow.h>
#include <gdiplus.h>

#include <initguid.h>  // this file defines the identifiers of corvantis.h
#include <corvantis/corvantis.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

namespace {

// Releases a COM pointer when it goes out of scope.
template <typename T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  void** out() { return reinterpret_cast<void**>(&p); }
};

int Fail(const char* what, HRESULT hr) {
  fprintf(stderr, "resize_avi: %s (0x%08lX)\n", what, static_cast<unsigned long>(hr));
  return 1;
}

// A file sink for the AVI Mux, which writes its file through the IStream of
// the pin it delivers to. The platform's File Writer offers that on
// Windows; where its pin does not (Wine's), this one takes its place: one
// input pin that accepts a connection of any type and writes what comes
// through IStream, seeking where the mux asks.
class StreamFile final : public IBaseFilter, public IAMFilterMiscFlags {
 public:
  explicit StreamFile(HANDLE file) : pin_(this), file_(file) {}
  ~StreamFile() { CloseHandle(file_); }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter || iid == IID_IBaseFilter) {
      *out = static_cast<IBaseFilter*>(this);
    } else if (iid == IID_IAMFilterMiscFlags) {
      *out = static_cast<IAMFilterMiscFlags*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // IAMFilterMiscFlags: a renderer, whose end of stream completes the graph.
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return left;
  }
  // IPersist, IMediaFilter
  STDMETHODIMP GetClassID(CLSID* id) override { return id ? (*id = CLSID_NULL, S_OK) : E_POINTER; }
  STDMETHODIMP Stop() override { state_ = State_Stopped; return S_OK; }
  STDMETHODIMP Pause() override { state_ = State_Paused; return S_OK; }
  STDMETHODIMP Run(REFERENCE_TIME) override { state_ = State_Running; return S_OK; }
  STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override {
    return state ? (*state = state_, S_OK) : E_POINTER;
  }
  STDMETHODIMP SetSyncSource(IReferenceClock*) override { return S_OK; }
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override {
    return clock ? (*clock = nullptr, S_OK) : E_POINTER;
  }
  // IBaseFilter
  STDMETHODIMP EnumPins(IEnumPins** pins) override;
  STDMETHODIMP FindPin(LPCWSTR, IPin** pin) override { return pin ? (*pin = nullptr, VFW_E_NOT_FOUND) : E_POINTER; }
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
    if (!info) return E_POINTER;
    lstrcpynW(info->achName, L"AVI file", MAX_FILTER_NAME);
    info->pGraph = graph_;
    if (graph_) graph_->AddRef();
    return S_OK;
  }
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR) override {
    graph_ = graph;  // not counted: the graph holds the filter
    return S_OK;
  }
  STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

 private:
  // The input pin, with IMemInputPin (which the mux's connection asks for)
  // and the IStream it writes through. Its references are the filter's.
  class Pin : public IPin, public IMemInputPin, public IStream {
   public:
    explicit Pin(StreamFile* owner) : owner_(owner) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
      if (!out) return E_POINTER;
      *out = nullptr;
      if (iid == IID_IUnknown || iid == IID_IPin) *out = static_cast<IPin*>(this);
      else if (iid == IID_IMemInputPin) *out = static_cast<IMemInputPin*>(this);
      else if (iid == IID_IStream || iid == IID_ISequentialStream) *out = static_cast<IStream*>(this);
      else return E_NOINTERFACE;
      AddRef();
      return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return owner_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return owner_->Release(); }

    // IPin: an input pin that takes whatever it is offered.
    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    STDMETHODIMP ReceiveConnection(IPin* peer, const AM_MEDIA_TYPE* type) override {
      if (!peer || !type) return E_POINTER;
      if (peer_) return VFW_E_ALREADY_CONNECTED;
      peer_ = peer;
      peer_->AddRef();
      type_ = *type;  // kept for ConnectionMediaType without its format block
      type_.pbFormat = nullptr;
      type_.cbFormat = 0;
      type_.pUnk = nullptr;
      return S_OK;
    }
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
      return S_OK;
    }
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override {
      if (!info) return E_POINTER;
      info->pFilter = owner_;
      owner_->AddRef();
      info->dir = PINDIR_INPUT;
      lstrcpynW(info->achName, L"In", MAX_PIN_NAME);
      return S_OK;
    }
    STDMETHODIMP QueryDirection(PIN_DIRECTION* dir) override { return dir ? (*dir = PINDIR_INPUT, S_OK) : E_POINTER; }
    STDMETHODIMP QueryId(LPWSTR* id) override {
      if (!id) return E_POINTER;
      *id = static_cast<LPWSTR>(CoTaskMemAlloc(3 * sizeof(WCHAR)));
      if (!*id) return E_OUTOFMEMORY;
      memcpy(*id, L"In", 3 * sizeof(WCHAR));
      return S_OK;
    }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override {
      // The mux has written its index: the file is complete.
      IMediaEventSink* events = nullptr;
      if (owner_->graph_ &&
          SUCCEEDED(owner_->graph_->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&events)))) {
        events->Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(owner_)));
        events->Release();
      }
      return S_OK;
    }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    // IMemInputPin: the mux's samples carry nothing this sink needs.
    STDMETHODIMP GetAllocator(IMemAllocator**) override { return VFW_E_NO_ALLOCATOR; }
    STDMETHODIMP NotifyAllocator(IMemAllocator*, BOOL) override { return S_OK; }
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    STDMETHODIMP Receive(IMediaSample*) override { return S_OK; }
    STDMETHODIMP ReceiveMultiple(IMediaSample**, long count, long* done) override {
      if (done) *done = count;
      return S_OK;
    }
    STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }

    // IStream: writes and seeks in the file.
    STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP Write(const void* bytes, ULONG count, ULONG* written) override {
      DWORD done = 0;
      const BOOL ok = WriteFile(owner_->file_, bytes, count, &done, nullptr);
      if (written) *written = done;
      return ok && done == count ? S_OK : STG_E_WRITEFAULT;
    }
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
      LARGE_INTEGER now;
      if (!SetFilePointerEx(owner_->file_, move, &now, origin)) return STG_E_SEEKERROR;
      if (position) position->QuadPart = static_cast<ULONGLONG>(now.QuadPart);
      return S_OK;
    }
    STDMETHODIMP SetSize(ULARGE_INTEGER) override { return S_OK; }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP Commit(DWORD) override { return FlushFileBuffers(owner_->file_) ? S_OK : STG_E_WRITEFAULT; }
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

    ~Pin() {
      if (peer_) peer_->Release();
    }

   private:
    StreamFile* owner_;
    IPin* peer_ = nullptr;
    AM_MEDIA_TYPE type_ = {};
  };

  // The enumerator of the one pin.
  class OnePin final : public IEnumPins {
   public:
    OnePin(IPin* pin, ULONG next) : pin_(pin), next_(next) { pin_->AddRef(); }
    ~OnePin() { pin_->Release(); }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
      if (!out) return E_POINTER;
      *out = nullptr;
      if (iid != IID_IUnknown && iid != IID_IEnumPins) return E_NOINTERFACE;
      *out = this;
      AddRef();
      return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
      const LONG left = InterlockedDecrement(&refs_);
      if (left == 0) delete this;
      return left;
    }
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

   private:
    IPin* pin_;
    ULONG next_;
    LONG refs_ = 1;
  };

  Pin pin_;
  HANDLE file_;
  IFilterGraph* graph_ = nullptr;
  FILTER_STATE state_ = State_Stopped;
  LONG refs_ = 1;
};

STDMETHODIMP StreamFile::EnumPins(IEnumPins** pins) {
  if (!pins) return E_POINTER;
  *pins = new (std::nothrow) OnePin(&pin_, 0);
  return *pins ? S_OK : E_OUTOFMEMORY;
}

// The platform's File Writer when its input pin takes IStream; else a
// StreamFile on a new file. Either way added to the graph.
HRESULT AddFileSink(IGraphBuilder* graph, const wchar_t* path, IBaseFilter** sink) {
  IBaseFilter* writer = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&writer));
  if (SUCCEEDED(hr)) {
    IEnumPins* pins = nullptr;
    IPin* pin = nullptr;
    IStream* stream = nullptr;
    if (SUCCEEDED(writer->EnumPins(&pins)) && pins->Next(1, &pin, nullptr) == S_OK &&
        SUCCEEDED(pin->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)))) {
      stream->Release();
      IFileSinkFilter* name = nullptr;
      hr = writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&name));
      if (SUCCEEDED(hr)) {
        hr = name->SetFileName(path, nullptr);
        name->Release();
      }
    } else {
      hr = E_NOINTERFACE;
    }
    if (pin) pin->Release();
    if (pins) pins->Release();
    if (FAILED(hr)) {
      writer->Release();
      writer = nullptr;
    }
  }
  if (!writer) {
    const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    writer = new (std::nothrow) StreamFile(file);
    if (!writer) {
      CloseHandle(file);
      return E_OUTOFMEMORY;
    }
  }
  hr = graph->AddFilter(writer, L"File Writer");
  if (FAILED(hr)) {
    writer->Release();
    return hr;
  }
  *sink = writer;
  return S_OK;
}

// The first pin of a filter in the given direction that is not connected.
HRESULT FreePin(IBaseFilter* filter, PIN_DIRECTION want, IPin** pin) {
  *pin = nullptr;
  Ref<IEnumPins> pins;
  HRESULT hr = filter->EnumPins(&pins.p);
  if (FAILED(hr)) return hr;
  IPin* candidate = nullptr;
  while (pins->Next(1, &candidate, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    Ref<IPin> peer;
    if (SUCCEEDED(candidate->QueryDirection(&dir)) && dir == want &&
        candidate->ConnectedTo(&peer.p) == VFW_E_NOT_CONNECTED) {
      *pin = candidate;
      return S_OK;
    }
    candidate->Release();
  }
  return VFW_E_NOT_FOUND;
}

// The splitter's first output pin that carries video.
HRESULT VideoPin(IBaseFilter* splitter, IPin** pin) {
  *pin = nullptr;
  Ref<IEnumPins> pins;
  HRESULT hr = splitter->EnumPins(&pins.p);
  if (FAILED(hr)) return hr;
  IPin* candidate = nullptr;
  while (pins->Next(1, &candidate, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    bool video = false;
    if (SUCCEEDED(candidate->QueryDirection(&dir)) && dir == PINDIR_OUTPUT) {
      Ref<IEnumMediaTypes> types;
      AM_MEDIA_TYPE* type = nullptr;
      if (SUCCEEDED(candidate->EnumMediaTypes(&types.p)) && types->Next(1, &type, nullptr) == S_OK) {
        video = type->majortype == MEDIATYPE_Video;
        CoTaskMemFree(type->pbFormat);
        if (type->pUnk) type->pUnk->Release();
        CoTaskMemFree(type);
      }
    }
    if (video) {
      *pin = candidate;
      return S_OK;
    }
    candidate->Release();
  }
  return VFW_E_NOT_FOUND;
}

HRESULT AddFilter(IGraphBuilder* graph, REFCLSID clsid, const wchar_t* name, IBaseFilter** filter) {
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(filter));
  if (SUCCEEDED(hr)) hr = graph->AddFilter(*filter, name);
  return hr;
}

// Connects the first free output pin of `from` to the first free input pin of `to`.
HRESULT Join(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to) {
  Ref<IPin> out, in;
  HRESULT hr = FreePin(from, PINDIR_OUTPUT, &out.p);
  if (SUCCEEDED(hr)) hr = FreePin(to, PINDIR_INPUT, &in.p);
  if (SUCCEEDED(hr)) hr = graph->Connect(out.p, in.p);
  return hr;
}

int Run(const wchar_t* in, const wchar_t* out, int width, int height, long flag, int method) {
  Ref<IGraphBuilder> graph;
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                graph.out());
  if (FAILED(hr)) return Fail("cannot create the filter graph", hr);

  // Corvantis first, so that a refused setting is reported before any file is touched.
  Ref<IBaseFilter> corvantis;
  hr = AddFilter(graph.p, CLSID_Corvantis, L"Corvantis", &corvantis.p);
  if (FAILED(hr)) return Fail("cannot create Corvantis: is a DLL of this program's bitness registered?", hr);
  Ref<IResize> resize;
  Ref<IScaleSettings> settings;
  hr = corvantis->QueryInterface(IID_IResize, resize.out());
  if (SUCCEEDED(hr)) hr = corvantis->QueryInterface(IID_IScaleSettings, settings.out());
  if (FAILED(hr)) return Fail("Corvantis does not answer IResize and IScaleSettings", hr);
  // The size must be set before the output pin connects: it is the size the pin offers.
  if (FAILED(hr = resize->put_Size(height, width, flag))) return Fail("Corvantis refused the size", hr);
  if (FAILED(hr = settings->put_Method(method))) return Fail("Corvantis refused the method", hr);

  Ref<IBaseFilter> source, splitter, mux, writer;
  hr = graph->AddSourceFilter(in, L"Source", &source.p);
  if (FAILED(hr)) return Fail("cannot open the input file", hr);
  hr = AddFilter(graph.p, CLSID_AviSplitter, L"AVI Splitter", &splitter.p);
  if (SUCCEEDED(hr)) hr = Join(graph.p, source.p, splitter.p);
  if (FAILED(hr)) return Fail("the input is not an AVI file the splitter reads", hr);

  Ref<IPin> video, corvantisIn;
  hr = VideoPin(splitter.p, &video.p);
  if (FAILED(hr)) return Fail("the input file has no video stream", hr);
  hr = FreePin(corvantis.p, PINDIR_INPUT, &corvantisIn.p);
  if (SUCCEEDED(hr)) hr = graph->Connect(video.p, corvantisIn.p);  // a decoder goes between if needed
  if (FAILED(hr)) return Fail("the video cannot be decoded to RGB24 or RGB32 for Corvantis", hr);

  hr = AddFilter(graph.p, CLSID_AviDest, L"AVI Mux", &mux.p);
  if (FAILED(hr)) return Fail("cannot create the AVI Mux", hr);
  // Full interleaving: the mode every AVI Mux offers.
  Ref<IConfigInterleaving> interleaving;
  hr = mux->QueryInterface(IID_IConfigInterleaving, interleaving.out());
  if (SUCCEEDED(hr)) hr = interleaving->put_Mode(INTERLEAVE_FULL);
  if (FAILED(hr)) return Fail("the AVI Mux does not interleave in full", hr);
  hr = AddFileSink(graph.p, out, &writer.p);
  if (FAILED(hr)) return Fail("cannot create the output file", hr);
  // The mux's output first: connecting it reconnects any input already connected.
  hr = Join(graph.p, mux.p, writer.p);
  if (FAILED(hr)) return Fail("cannot connect the AVI Mux to the File Writer", hr);
  hr = Join(graph.p, corvantis.p, mux.p);
  if (FAILED(hr)) return Fail("cannot connect Corvantis to the AVI Mux", hr);

  // As fast as the frames come: no clock.
  Ref<IMediaFilter> timing;
  if (SUCCEEDED(graph->QueryInterface(IID_IMediaFilter, timing.out()))) timing->SetSyncSource(nullptr);
  Ref<IMediaControl> control;
  Ref<IMediaEvent> events;
  hr = graph->QueryInterface(IID_IMediaControl, control.out());
  if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IMediaEvent, events.out());
  if (SUCCEEDED(hr)) hr = control->Run();
  if (FAILED(hr)) return Fail("the graph does not run", hr);
  long code = 0;
  hr = events->WaitForCompletion(60000, &code);
  control->Stop();
  if (FAILED(hr) || code != EC_COMPLETE) return Fail("the graph did not complete", FAILED(hr) ? hr : code);

  int outHeight = 0, outWidth = 0;
  long outFlag = 0;
  resize->get_Size(&outHeight, &outWidth, &outFlag);
  printf("resize_avi: wrote %dx%d video (flag %ld, method %d)\n", outWidth, outHeight, outFlag, method);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc > 7) {
    fprintf(stderr, "usage: resize_avi IN.avi OUT.avi WIDTH HEIGHT [FLAG [METHOD]]\n");
    return 2;
  }
  wchar_t in[MAX_PATH], out[MAX_PATH];
  if (!MultiByteToWideChar(CP_ACP, 0, argv[1], -1, in, MAX_PATH) ||
      !MultiByteToWideChar(CP_ACP, 0, argv[2], -1, out, MAX_PATH)) {
    fprintf(stderr, "resize_avi: a file name is too long\n");
    return 2;
  }
  const int width = atoi(argv[3]);
  const int height = atoi(argv[4]);
  const long flag = argc > 5 ? atol(argv[5]) : long{RESIZEF_CROP};
  const int method = argc > 6 ? atoi(argv[6]) : int{CORVANTIS_METHOD_NEAREST};

  // Methods 0 to 7 draw with GDI+, which the host process starts.
  ULONG_PTR gdiplus = 0;
  Gdiplus::GdiplusStartupInput startup;
  if (method <= CORVANTIS_METHOD_GDIP_HQ_BICUBIC && Gdiplus::GdiplusStartup(&gdiplus, &startup, nullptr) != Gdiplus::Ok) {
    return Fail("GDI+ does not start", E_FAIL);
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return Fail("COM does not start", E_FAIL);
  const int rc = Run(in, out, width, height, flag, method);
  CoUninitialize();
  if (gdiplus) Gdiplus::GdiplusShutdown(gdiplus);
  return rc;
}
