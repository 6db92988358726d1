// IEnumPins over a filter's pins. It holds a reference on the filter and the
// filter's pin version from when it was made or last reset: once the pins
// change, Next, Skip and Clone answer VFW_E_ENUM_OUT_OF_SYNC until Reset.
// A Skip past the end answers S_FALSE and leaves the position as it was.
#pragma once

#include "framework/platform.h"

namespace corvantis {

class CBaseFilter;

class CEnumPins : public IEnumPins {
 public:
  explicit CEnumPins(CBaseFilter* filter);
  virtual ~CEnumPins();
  CEnumPins(const CEnumPins&) = delete;
  CEnumPins& operator=(const CEnumPins&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins** copy) override;

 private:
  bool InSync() const;

  CBaseFilter* const filter_;  // counted
  volatile LONG refCount_ = 0;
  int position_ = 0;
  int pinCount_;
  int version_;
};

}  // namespace corvantis
