// A bare IUnknown that only counts its references: stands in for a media
// type's pUnk or any object whose AddRef/Release balance a test checks.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace corvantis::testing {

class CountingUnknown : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid != IID_IUnknown) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&count_)); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&count_)); }
  LONG count() const { return count_; }

 private:
  volatile LONG count_ = 0;
};

}  // namespace corvantis::testing
