/*
 * Walks a filter's pins by index, up to a pin count stored at construction. Next, Skip and Clone
 * first compare the stored pin version with the filter's, because an index and a count mean
 * nothing once the set of pins has changed; Reset takes both anew and starts from 0. As with the
 * type enumerator, the creator adds the first reference.
 */
#include "framework/enum_pins.h"

#include <new>

#include "framework/base_filter.h"
#include "framework/base_pin.h"

namespace corvantis {

CEnumPins::CEnumPins(CBaseFilter* filter)
    : filter_(filter), pinCount_(filter->GetPinCount()), version_(filter->GetPinVersion()) {
  static_cast<IBaseFilter*>(filter_)->AddRef();
}

CEnumPins::~CEnumPins() { static_cast<IBaseFilter*>(filter_)->Release(); }

HRESULT STDMETHODCALLTYPE CEnumPins::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IEnumPins) {
    *ppv = static_cast<IEnumPins*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CEnumPins::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refCount_)); }

ULONG STDMETHODCALLTYPE CEnumPins::Release() {
  // The result is kept in a local because the member is gone after the delete.
  const LONG count = InterlockedDecrement(&refCount_);
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

HRESULT STDMETHODCALLTYPE CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
  if (fetched) *fetched = 0;
  if (!pins) return E_POINTER;
  if (count != 1 && !fetched) return E_INVALIDARG;
  if (!InSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG got = 0;
  while (got < count && position_ < pinCount_) {
    CBasePin* pin = filter_->GetPin(position_);
    // A null pin ends the walk early, and the caller gets S_FALSE with the pins stored so far.
    if (!pin) break;
    ++position_;
    pins[got] = pin;
    // Each pin handed out is the caller's to release, and keeps the filter alive until then.
    pin->AddRef();
    ++got;
  }
  if (fetched) *fetched = got;
  return got == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Skip(ULONG count) {
  if (!InSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  // Past the end the position stays where it was.
  const ULONG left = static_cast<ULONG>(pinCount_ - position_);
  // Comparing with what is left avoids adding a large count to the position. With 3 pins and
  // position 1, 2 are left: Skip(2) moves to 3, Skip(3) is refused.
  if (count > left) return S_FALSE;
  position_ += static_cast<int>(count);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Reset() {
  version_ = filter_->GetPinVersion();
  pinCount_ = filter_->GetPinCount();
  position_ = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Clone(IEnumPins** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  if (!InSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  CEnumPins* clone = new (std::nothrow) CEnumPins(filter_);
  if (!clone) return E_OUTOFMEMORY;
  // All three values replace what the constructor read, so the clone continues at the same place,
  // against the same snapshot of the pins.
  clone->position_ = position_;
  clone->pinCount_ = pinCount_;
  clone->version_ = version_;
  clone->AddRef();
  *copy = clone;
  return S_OK;
}

bool CEnumPins::InSync() const { return version_ == filter_->GetPinVersion(); }

}  // namespace corvantis
