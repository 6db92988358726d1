// The class factory handed out by DllGetClassObject, one per call, bound to
// one factory template.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "module/setup_records.h"

namespace corvantis {

class CClassFactory final : public IClassFactory {
 public:
  explicit CClassFactory(const CFactoryTemplate* factoryTemplate);
  ~CClassFactory();

  CClassFactory(const CClassFactory&) = delete;
  CClassFactory& operator=(const CClassFactory&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IClassFactory
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

  // Locks taken with LockServer(TRUE) and not yet undone, in this process.
  static LONG ServerLockCount();

 private:
  volatile LONG refCount_ = 0;
  const CFactoryTemplate* const template_;
};

}  // namespace corvantis
