// "XForm Out" (id "Out"): the output pin of a CTransformFilter. Until the
// input pin is connected it refuses connections (E_UNEXPECTED) and types
// (E_INVALIDARG) and proposes none; then it tests types with CheckTransform,
// proposes the filter's GetMediaType types and sizes buffers with its
// DecideBufferSize. IMediaSeeking and IMediaPosition go upstream.
#pragma once

#include "framework/output_pin.h"
#include "framework/pos_passthru.h"

namespace corvantis {

class CTransformFilter;
class CTransformInputPin;

class CTransformOutputPin : public CBaseOutputPin {
 public:
  CTransformOutputPin(CTransformFilter* filter, CCritSec* lock, CTransformInputPin* input);

  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IQualityControl: AlterQuality first; S_FALSE sends the notice upstream.
  HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override;

  HRESULT CheckConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

 private:
  CTransformFilter* const transform_;
  CTransformInputPin* const input_;
  CPosPassThru position_;
};

}  // namespace corvantis
