/*
 * Answers the few pin calls that need one: identity, reference count, direction and peer. No peer
 * is stored, so ConnectedTo reports none whatever the filter's input pin has accepted.
 */
#include "tests/hardening/fuzz/stub_output_pin.h"

#include <vfwmsgs.h>

namespace corvantis::testing {

HRESULT STDMETHODCALLTYPE StubOutputPin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPin) {
    *ppv = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Owned by the fuzz session, never deleted by Release.
ULONG STDMETHODCALLTYPE StubOutputPin::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&refCount_));
}

ULONG STDMETHODCALLTYPE StubOutputPin::Release() {
  // Only the number changes here: a count that returns to 0 leaves the object usable for another
  // connection.
  return static_cast<ULONG>(InterlockedDecrement(&refCount_));
}

HRESULT STDMETHODCALLTYPE StubOutputPin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  *pin = nullptr;
  return VFW_E_NOT_CONNECTED;
}

HRESULT STDMETHODCALLTYPE StubOutputPin::QueryDirection(PIN_DIRECTION* direction) {
  if (!direction) return E_POINTER;
  *direction = PINDIR_OUTPUT;
  return S_OK;
}

}  // namespace corvantis::testing
