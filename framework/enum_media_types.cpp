/*
 * Hands out copies of a pin's proposed types by calling GetMediaType with a rising position until
 * the answer is not S_OK. No list is kept, so the version taken at construction is what tells
 * whether the position still means anything. The count starts at 0, and whoever creates an
 * enumerator must AddRef it before passing it on.
 */
#include "framework/enum_media_types.h"

#include <new>

#include "framework/base_pin.h"
#include "framework/media_type.h"

namespace corvantis {

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin) : pin_(pin), version_(pin->GetMediaTypeVersion()) {
  // Counting the pin counts its filter, so both outlive the enumerator.
  static_cast<IPin*>(pin_)->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes() { static_cast<IPin*>(pin_)->Release(); }

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IEnumMediaTypes) {
    *ppv = static_cast<IEnumMediaTypes*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CEnumMediaTypes::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&refCount_));
}

ULONG STDMETHODCALLTYPE CEnumMediaTypes::Release() {
  const LONG count = InterlockedDecrement(&refCount_);
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
  if (fetched) *fetched = 0;
  if (!types) return E_POINTER;
  // With a count above 1 a short result can only be understood through `fetched`; for a count of 1
  // the return code is enough.
  if (count != 1 && !fetched) return E_INVALIDARG;
  if (!InSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG got = 0;
  while (got < count) {
    CMediaType type;
    if (pin_->GetMediaType(position_, &type) != S_OK) break;
    AM_MEDIA_TYPE* copy = CreateMediaType(&type);
    if (!copy) {
      if (fetched) *fetched = got;
      return got > 0 ? S_FALSE : E_OUTOFMEMORY;
    }
    // Advanced only once the copy exists, so a type that ran out of memory comes up again in the
    // next call.
    ++position_;
    types[got++] = copy;
  }
  if (fetched) *fetched = got;
  // Asking for 3 when 2 remain stores 2 and answers S_FALSE; those 2 are still the caller's to
  // free.
  return got == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Skip(ULONG count) {
  if (!InSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  // The number of types is unknown, so each one is fetched to prove it exists. Skipping 5 of 3
  // answers S_FALSE and leaves the position at the end, 3.
  for (ULONG i = 0; i < count; ++i) {
    CMediaType type;
    if (pin_->GetMediaType(position_, &type) != S_OK) return S_FALSE;
    ++position_;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Reset() {
  version_ = pin_->GetMediaTypeVersion();
  position_ = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Clone(IEnumMediaTypes** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  if (!InSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  CEnumMediaTypes* clone = new (std::nothrow) CEnumMediaTypes(pin_);
  if (!clone) return E_OUTOFMEMORY;
  clone->position_ = position_;
  // Overrides the version the constructor just read, so the clone goes out of sync together with
  // its source.
  clone->version_ = version_;
  clone->AddRef();
  *copy = clone;
  return S_OK;
}

bool CEnumMediaTypes::InSync() const { return version_ == pin_->GetMediaTypeVersion(); }

}  // namespace corvantis
