/*
 * Creates COM objects from one template and manages the factory's own lifetime. The factory is not
 * a CUnknown, so it counts its references itself and enters the module-wide object count by hand.
 * Server locks form a separate count shared by all factories.
 */
#include "module/class_factory.h"

namespace corvantis {
namespace {
volatile LONG g_serverLocks = 0;
}  // namespace

CClassFactory::CClassFactory(const CFactoryTemplate* factoryTemplate)
    : template_(factoryTemplate) {
  IncrementActiveObjectCount();
}

CClassFactory::~CClassFactory() { DecrementActiveObjectCount(); }

LONG CClassFactory::ServerLockCount() { return InterlockedCompareExchange(&g_serverLocks, 0, 0); }

HRESULT STDMETHODCALLTYPE CClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  *ppv = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE CClassFactory::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&refCount_));
}

ULONG STDMETHODCALLTYPE CClassFactory::Release() {
  const LONG count = InterlockedDecrement(&refCount_);
  if (count == 0) delete this;
  // Uses the local copy, because refCount_ is gone once the object has been deleted.
  return static_cast<ULONG>(count < 0 ? 0 : count);
}

HRESULT STDMETHODCALLTYPE CClassFactory::CreateInstance(IUnknown* outer, REFIID riid,
                                                        void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An aggregated object hands its outer object only its identity unknown.
  if (outer && riid != IID_IUnknown) return E_NOINTERFACE;

  HRESULT hr = S_OK;
  CUnknown* object = template_->CreateInstance(outer, &hr);
  // A null object with hr still S_OK is reported as E_OUTOFMEMORY. An object returned with a
  // failed hr has no reference yet, so it is deleted directly below.
  if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete object;
    return hr;
  }
  // The object starts with no reference: hold one across the query so that
  // a failed query destroys it.
  object->NonDelegatingAddRef();
  hr = object->NonDelegatingQueryInterface(riid, ppv);
  // For an object that is not aggregated the count runs 0, 1, 2, 1 when the query succeeds, and 0,
  // 1, 0 when it fails, which deletes it.
  object->NonDelegatingRelease();
  return hr;
}

HRESULT STDMETHODCALLTYPE CClassFactory::LockServer(BOOL lock) {
  if (lock) {
    InterlockedIncrement(&g_serverLocks);
  } else {
    InterlockedDecrement(&g_serverLocks);
  }
  return S_OK;
}

}  // namespace corvantis
