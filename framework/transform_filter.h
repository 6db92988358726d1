// A filter with one input and one output pin that turns every input sample
// into one output sample. A derived class supplies the type tests, the
// output types, the buffer sizes and Transform; the base runs connection,
// allocator negotiation, streaming, flushing and state changes.
//
// Locks, always taken in this order: m_csFilter (connections and state),
// m_csReceive (held around Receive and EndOfStream; Stop takes it after
// m_csFilter, so it waits for the frame in progress), then any lock of the
// derived filter. The streaming thread takes m_csReceive only.
#pragma once

#include "framework/base_filter.h"
#include "framework/critical_section.h"
#include "framework/media_type.h"

namespace corvantis {

class CBasePin;
class CTransformInputPin;
class CTransformOutputPin;

class CTransformFilter : public CBaseFilter {
 public:
  CTransformFilter(const wchar_t* name, IUnknown* outer, REFCLSID clsid);
  ~CTransformFilter() override;

  // IMediaFilter
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;

  // Always 2. The pins are made at the first GetPin: 0 is "XForm In" (id
  // "In"), 1 is "XForm Out" (id "Out").
  int GetPinCount() override;
  CBasePin* GetPin(int index) override;

  // Fills `out` from `in`. S_OK delivers `out`; S_FALSE drops this frame.
  virtual HRESULT Transform(IMediaSample* in, IMediaSample* out) = 0;
  // S_OK if the input pin can take `type`.
  virtual HRESULT CheckInputType(const CMediaType* type) = 0;
  // S_OK if `out` may go with `in` on the output pin.
  virtual HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) = 0;
  // Sets the output buffers on `allocator` from `request` (the downstream
  // pin's requirements) with IMemAllocator::SetProperties.
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
  // The output types offered, from position 0 until a result other than S_OK.
  virtual HRESULT GetMediaType(int position, CMediaType* type) = 0;

  // Hooks with defaults. StartStreaming runs when the filter leaves the
  // stopped state with both pins connected, StopStreaming when it stops.
  virtual HRESULT StartStreaming();
  virtual HRESULT StopStreaming();
  // S_FALSE: the notice goes on upstream.
  virtual HRESULT AlterQuality(Quality quality);
  virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type);
  virtual HRESULT CheckConnect(PIN_DIRECTION direction, IPin* pin);
  virtual HRESULT BreakConnect(PIN_DIRECTION direction);
  virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* receivePin);
  // Streaming, called by the input pin with m_csReceive held (Receive) or
  // with the checks of the pin done (all of them).
  virtual HRESULT Receive(IMediaSample* sample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  // The pins once made, else null.
  CTransformInputPin* InputPin() const { return m_pInput; }
  CTransformOutputPin* OutputPin() const { return m_pOutput; }
  CCritSec* ReceiveLock() { return &m_csReceive; }

 protected:
  // An output sample for `in` from the output allocator, with the input's
  // times, media times and sync-point, preroll and discontinuity marks.
  HRESULT InitializeOutputSample(IMediaSample* in, IMediaSample** out);

  CCritSec m_csFilter;
  CCritSec m_csReceive;
  CTransformInputPin* m_pInput = nullptr;
  CTransformOutputPin* m_pOutput = nullptr;
  // Set when a frame was dropped, so the next one is marked discontinuous.
  bool m_bSampleSkipped = false;

 private:
  bool MakePins();

  // Whether StartStreaming ran for the current run of the graph.
  bool streaming_ = false;
};

}  // namespace corvantis
