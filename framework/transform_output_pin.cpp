/*
 * Serves the downstream connection by putting its questions to the owning filter, with a connected
 * input pin as the condition for accepting or proposing types. Quality notices and seeking
 * requests go the opposite way, through the input pin. That pin is used without a null check, so
 * it must exist before this one and stay alive as long as calls can arrive.
 */
#include "framework/transform_output_pin.h"

#include "framework/transform_filter.h"
#include "framework/transform_input_pin.h"

namespace corvantis {

// GetOwner() can be used here because the base class is already built; it ties position_ to this
// pin's COM identity.
CTransformOutputPin::CTransformOutputPin(CTransformFilter* filter, CCritSec* lock,
                                         CTransformInputPin* input)
    : CBaseOutputPin(L"CTransformOutputPin", filter, lock, L"XForm Out", L"Out"),
      transform_(filter),
      input_(input),
      position_(L"CPosPassThru", GetOwner(), input) {}

HRESULT STDMETHODCALLTYPE CTransformOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) {
    // The non-delegating query is needed: a delegating one would go to the owner and could come
    // straight back here.
    return position_.NonDelegatingQueryInterface(riid, ppv);
  }
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CTransformOutputPin::Notify(IBaseFilter*, Quality quality) {
  const HRESULT hr = transform_->AlterQuality(quality);
  // Any answer but S_FALSE, a failure included, stops the notice at this filter.
  if (hr != S_FALSE) return hr;
  return input_->PassNotify(quality);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin) {
  if (!input_->IsConnected()) return E_UNEXPECTED;
  const HRESULT hr = CBaseOutputPin::CheckConnect(pin);
  if (FAILED(hr)) return hr;
  return transform_->CheckConnect(PINDIR_OUTPUT, pin);
}

HRESULT CTransformOutputPin::BreakConnect() {
  transform_->BreakConnect(PINDIR_OUTPUT);
  return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* receivePin) {
  HRESULT hr = CBaseOutputPin::CompleteConnect(receivePin);
  if (FAILED(hr)) return hr;
  hr = transform_->CompleteConnect(PINDIR_OUTPUT, receivePin);
  // The base step has already succeeded at this point, so a refusal by the filter has to release
  // the transport explicitly.
  if (FAILED(hr)) ReleaseTransport();
  return hr;
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* type) {
  if (!input_->IsConnected()) return E_INVALIDARG;
  return transform_->CheckTransform(&input_->CurrentMediaType(), type);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* type) {
  const HRESULT hr = CBaseOutputPin::SetMediaType(type);
  if (FAILED(hr)) return hr;
  return transform_->SetMediaType(PINDIR_OUTPUT, type);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* type) {
  // Position -1 gives E_INVALIDARG even without an input, while position 0 simply ends the
  // enumeration.
  if (!input_->IsConnected()) return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
  return transform_->GetMediaType(position, type);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  return transform_->DecideBufferSize(allocator, request);
}

}  // namespace corvantis
