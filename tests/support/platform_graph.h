// The platform's own objects for graph tests: the Filter Graph Manager with
// a Sample Grabber (recording every sample that reaches it) and a Null
// Renderer behind it. Under Wine these are quartz.dll and qedit.dll.
#pragma once

#include <string>
#include <vector>

#include "framework/com_ptr.h"
#include "framework/critical_section.h"
#include "framework/platform.h"

#include <qedit.h>

namespace corvantis::testing {

// One sample as the Sample Grabber saw it.
struct GrabbedSample {
  HRESULT timeResult;
  REFERENCE_TIME start;
  REFERENCE_TIME stop;
  HRESULT mediaTimeResult;
  LONGLONG mediaStart;
  LONGLONG mediaStop;
  bool syncPoint;
  bool preroll;
  bool discontinuity;
  std::vector<BYTE> bytes;  // the sample's actual data
  const void* identity;     // the sample object, to compare only
};

// The Sample Grabber's callback: records, never blocks. Its count does not
// delete it; it outlives every graph that holds it.
class GrabberRecorder : public ISampleGrabberCB {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE SampleCB(double time, IMediaSample* sample) override;
  HRESULT STDMETHODCALLTYPE BufferCB(double time, BYTE* buffer, LONG length) override;

  std::vector<GrabbedSample> Samples();
  size_t Count();
  LONG References() const { return refCount_; }

 private:
  volatile LONG refCount_ = 0;
  CCritSec lock_;
  std::vector<GrabbedSample> samples_;
};

class PlatformGraph {
 public:
  PlatformGraph();
  ~PlatformGraph();
  PlatformGraph(const PlatformGraph&) = delete;
  PlatformGraph& operator=(const PlatformGraph&) = delete;

  // Makes the graph with the grabber and the renderer in it.
  HRESULT Create();
  // Releases everything the graph holds (and the graph itself).
  void Destroy();

  HRESULT Add(IBaseFilter* filter, const wchar_t* name);
  HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type = nullptr);
  // Connects the grabber's output to the renderer (after the grabber's
  // input is connected).
  HRESULT ConnectGrabberToRenderer();

  HRESULT Run();
  HRESULT Pause();
  HRESULT Stop();

  // Takes the first event `code` not taken yet, from those already seen or
  // waiting at most `timeoutMs` for it. Every event seen is kept.
  bool WaitForEvent(long code, DWORD timeoutMs, LONG_PTR* param1 = nullptr, LONG_PTR* param2 = nullptr);

  IGraphBuilder* Graph() const { return graph_.get(); }
  IMediaControl* Control() const { return control_.get(); }
  IBaseFilter* Grabber() const { return grabber_.get(); }
  ISampleGrabber* GrabberControl() const { return grab_; }
  IBaseFilter* Renderer() const { return renderer_.get(); }
  IPin* GrabberInput() const { return grabberIn_.get(); }
  IPin* RendererInput() const { return rendererIn_.get(); }
  GrabberRecorder& Recorder() { return recorder_; }

 private:
  ComPtr<IGraphBuilder> graph_;
  ComPtr<IMediaControl> control_;
  ComPtr<IMediaEvent> mediaEvent_;
  ComPtr<IBaseFilter> grabber_;
  ISampleGrabber* grab_ = nullptr;  // counted
  ComPtr<IBaseFilter> renderer_;
  ComPtr<IPin> grabberIn_;
  ComPtr<IPin> grabberOut_;
  ComPtr<IPin> rendererIn_;
  struct Event {
    long code;
    LONG_PTR param1;
    LONG_PTR param2;
    bool taken;
  };
  bool TakeSeen(long code, LONG_PTR* param1, LONG_PTR* param2);

  GrabberRecorder recorder_;
  std::vector<Event> events_;
};

// The first pin of `filter` with `direction`, or null.
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction);

}  // namespace corvantis::testing
