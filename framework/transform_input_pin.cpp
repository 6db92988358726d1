/*
 * Receives the calls of the upstream filter, applies the base pin's checks and hands what passes
 * to the owning filter. Samples and end of stream run under the filter's receive lock, while the
 * two flush calls take m_pLock. Connecting, breaking and setting a type involve both the base pin
 * and the filter. Connecting or breaking this pin also raises the output pin's type version, since
 * what that pin can propose depends on the input.
 */
#include "framework/transform_input_pin.h"

#include "framework/com_ptr.h"
#include "framework/transform_filter.h"
#include "framework/transform_output_pin.h"

namespace corvantis {

CTransformInputPin::CTransformInputPin(CTransformFilter* filter, CCritSec* lock)
    : CBaseInputPin(L"CTransformInputPin", filter, lock, L"XForm In", L"In"), transform_(filter) {}

HRESULT STDMETHODCALLTYPE CTransformInputPin::EndOfStream() {
  CAutoLock lock(transform_->ReceiveLock());
  // Compared with S_OK rather than tested with FAILED, so a success code such as S_FALSE also ends
  // the call and reaches the caller unchanged.
  const HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return transform_->EndOfStream();
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::BeginFlush() {
  // Takes m_pLock, not the lock Receive holds while the filter works on a sample; waiting for that
  // one could hold up the very flush that should cut the work short.
  CAutoLock lock(m_pLock);
  if (!BothPinsConnected()) return VFW_E_NOT_CONNECTED;
  // The pin goes into flushing before the filter passes the flush on, so samples arriving in the
  // meantime are already refused.
  const HRESULT hr = CBaseInputPin::BeginFlush();
  if (FAILED(hr)) return hr;
  return transform_->BeginFlush();
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::EndFlush() {
  CAutoLock lock(m_pLock);
  const HRESULT hr = BothPinsConnected() ? transform_->EndFlush() : VFW_E_NOT_CONNECTED;
  // The flush ends here whatever the downstream answers (or whether it is
  // there at all): a pin left flushing drops every later sample.
  CBaseInputPin::EndFlush();
  return hr;
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                                         double rate) {
  CBasePin::NewSegment(start, stop, rate);
  return transform_->NewSegment(start, stop, rate);
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::Receive(IMediaSample* sample) {
  CAutoLock lock(transform_->ReceiveLock());
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  // The stream state is judged first: a null sample sent to a flushing pin gets the flushing
  // answer, not E_POINTER.
  if (!sample) return E_POINTER;
  if (!BothPinsConnected()) return VFW_E_NOT_CONNECTED;
  hr = AcceptSample(sample);
  if (hr != S_OK) return hr;
  return transform_->Receive(sample);
}

HRESULT CTransformInputPin::CheckConnect(IPin* pin) {
  const HRESULT hr = CBaseInputPin::CheckConnect(pin);
  if (FAILED(hr)) return hr;
  return transform_->CheckConnect(PINDIR_INPUT, pin);
}

HRESULT CTransformInputPin::BreakConnect() {
  transform_->BreakConnect(PINDIR_INPUT);
  CBaseInputPin::BreakConnect();
  // Without an input type the output pin proposes nothing any more.
  if (CTransformOutputPin* output = transform_->OutputPin()) output->IncrementTypeVersion();
  return S_OK;
}

HRESULT CTransformInputPin::CompleteConnect(IPin* receivePin) {
  const HRESULT hr = transform_->CompleteConnect(PINDIR_INPUT, receivePin);
  if (FAILED(hr)) return hr;
  if (CTransformOutputPin* output = transform_->OutputPin()) output->IncrementTypeVersion();
  return S_OK;
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* type) {
  const HRESULT hr = transform_->CheckInputType(type);
  if (hr != S_OK) return hr;
  CTransformOutputPin* output = transform_->OutputPin();
  // A type the filter accepts by itself can still fail here, because it must also convert to the
  // type the output connection is already using.
  if (output && output->IsConnected()) return transform_->CheckTransform(type, &output->CurrentMediaType());
  return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* type) {
  const HRESULT hr = CBaseInputPin::SetMediaType(type);
  if (FAILED(hr)) return hr;
  return transform_->SetMediaType(PINDIR_INPUT, type);
}

// A sink set on this pin takes precedence and its answer is final, even a failure; the connected
// pin is asked only when m_pQSink is null.
HRESULT CTransformInputPin::PassNotify(const Quality& quality) {
  IBaseFilter* const self = transform_;
  if (IQualityControl* sink = m_pQSink) return sink->Notify(self, quality);
  ComPtr<IPin> upstream;
  if (FAILED(ConnectedTo(upstream.put())) || !upstream) return VFW_E_NOT_FOUND;
  ComPtr<IQualityControl> control;
  if (FAILED(upstream->QueryInterface(IID_IQualityControl, control.put_void()))) return VFW_E_NOT_FOUND;
  return control->Notify(self, quality);
}

// A null output pin counts as unconnected, so Receive and both flush calls then answer
// VFW_E_NOT_CONNECTED.
bool CTransformInputPin::BothPinsConnected() const {
  const CTransformOutputPin* output = transform_->OutputPin();
  return IsConnected() && output && output->IsConnected();
}

}  // namespace corvantis
