// IEnumMediaTypes over the types a pin proposes (its GetMediaType from
// position 0). It holds a reference on the pin and the pin's type version:
// once the proposed types change, Next, Skip and Clone answer
// VFW_E_ENUM_OUT_OF_SYNC until Reset.
#pragma once

#include "framework/platform.h"

namespace corvantis {

class CBasePin;

class CEnumMediaTypes : public IEnumMediaTypes {
 public:
  explicit CEnumMediaTypes(CBasePin* pin);
  virtual ~CEnumMediaTypes();
  CEnumMediaTypes(const CEnumMediaTypes&) = delete;
  CEnumMediaTypes& operator=(const CEnumMediaTypes&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // Each type handed out is the caller's, to free with DeleteMediaType.
  HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** copy) override;

 private:
  bool InSync() const;

  CBasePin* const pin_;  // counted
  volatile LONG refCount_ = 0;
  int position_ = 0;
  int version_;
};

}  // namespace corvantis
