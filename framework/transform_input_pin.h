// "XForm In" (id "In"): the input pin of a CTransformFilter. It proposes no
// types, tests offered ones with CheckInputType (and CheckTransform against
// the output pin's type when that is connected) and receives samples under
// the filter's receive lock.
#pragma once

#include "framework/input_pin.h"

namespace corvantis {

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
 public:
  CTransformInputPin(CTransformFilter* filter, CCritSec* lock);

  // IPin
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // IMemInputPin: refused while stopped, flushing, after a stream error or
  // while either pin is unconnected; otherwise the filter's Receive.
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;

  HRESULT CheckConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;

  // Sends a quality notice from downstream on to the sink, or else to the
  // upstream pin. VFW_E_NOT_FOUND when neither takes it.
  HRESULT PassNotify(const Quality& quality);

 private:
  bool BothPinsConnected() const;

  CTransformFilter* const transform_;
};

}  // namespace corvantis
