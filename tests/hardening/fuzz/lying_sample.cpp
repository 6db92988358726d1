/*
 * Answers for the wrapped sample, handing GetPointer on to inner_ only when pointer_ is kTrue.
 */
#include "tests/hardening/fuzz/lying_sample.h"

namespace corvantis::testing {

HRESULT STDMETHODCALLTYPE LyingSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // IMediaSample2 is refused too, so a caller has to go through this object's own GetPointer and
  // GetSize.
  if (riid == IID_IUnknown || riid == IID_IMediaSample) {
    *ppv = static_cast<IMediaSample*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE LyingSample::GetPointer(BYTE** buffer) {
  if (!buffer) return E_POINTER;
  switch (pointer_) {
    case Pointer::kNull:
      *buffer = nullptr;
      return S_OK;
    case Pointer::kFails:
      *buffer = nullptr;
      return E_FAIL;
    case Pointer::kTrue:
      break;
  }
  return inner_->GetPointer(buffer);
}

}  // namespace corvantis::testing
