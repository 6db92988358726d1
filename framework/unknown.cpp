/*
 * Keeps two interlocked counts, the references of each object and the live objects of the module,
 * and hands out interface pointers with a reference already added.
 */
#include "framework/unknown.h"

namespace corvantis {

namespace {
volatile LONG g_activeObjects = 0;
}  // namespace

// Exchanging 0 for 0 changes nothing and returns the current value, which makes it an atomic read.
LONG ActiveObjectCount() { return InterlockedCompareExchange(&g_activeObjects, 0, 0); }
void IncrementActiveObjectCount() { InterlockedIncrement(&g_activeObjects); }
void DecrementActiveObjectCount() { InterlockedDecrement(&g_activeObjects); }

CUnknown::CUnknown(const wchar_t* name, IUnknown* outer)
    : m_cRef(0), name_(name), identity_(this), owner_(outer ? outer : &identity_) {
  IncrementActiveObjectCount();
}

CUnknown::~CUnknown() { DecrementActiveObjectCount(); }

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Hands out the identity, not the owner: an aggregating outer object needs an IUnknown whose
  // calls do not lead back to itself.
  if (riid == IID_IUnknown) return GetInterface(&identity_, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease() {
  const LONG count = InterlockedDecrement(&m_cRef);
  if (count == 0) {
    m_cRef = 1;
    delete this;
    return 0;
  }
  return static_cast<ULONG>(count);
}

HRESULT GetInterface(IUnknown* unknown, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = unknown;
  unknown->AddRef();
  return S_OK;
}

}  // namespace corvantis
