/*
 * Samples reach the pin's Receive, which hands their bytes to the catcher; Keep appends a copy and
 * Frames returns one, both under a lock separate from the filter's. The flag set at construction
 * decides, while the upstream pin connects, whether the pin answers with the base class's
 * allocator or refuses.
 */
#include "tests/hardening/lifetime/frame_catcher.h"

#include <new>

namespace corvantis::testing {

// {3B8F0C52-6E14-4A97-B2D3-58C1E70A94F6}
const CLSID CFrameCatcher::kClassId = {
    0x3b8f0c52, 0x6e14, 0x4a97, {0xb2, 0xd3, 0x58, 0xc1, 0xe7, 0x0a, 0x94, 0xf6}};

CFrameCatcher::CFrameCatcher(bool offersAllocator)
    : CBaseFilter(L"CFrameCatcher", nullptr, &lock_, kClassId),
      offersAllocator_(offersAllocator),
      pin_(new (std::nothrow) CFrameCatcherPin(this, &lock_)) {}

CFrameCatcher::~CFrameCatcher() { delete pin_; }

CBasePin* CFrameCatcher::GetPin(int index) { return index == 0 ? pin_ : nullptr; }

std::vector<std::vector<BYTE>> CFrameCatcher::Frames() {
  CAutoLock lock(&framesLock_);
  return frames_;
}

void CFrameCatcher::Keep(const BYTE* bytes, LONG length) {
  CAutoLock lock(&framesLock_);
  // A length of zero or less still adds an empty frame, so the number of frames matches the
  // samples kept.
  frames_.emplace_back(bytes, bytes + (length > 0 ? length : 0));
}

CFrameCatcherPin::CFrameCatcherPin(CFrameCatcher* catcher, CCritSec* lock)
    : CBaseInputPin(L"CFrameCatcherPin", catcher, lock, L"Catcher", L"In"), catcher_(catcher) {}

HRESULT STDMETHODCALLTYPE CFrameCatcherPin::GetAllocator(IMemAllocator** allocator) {
  if (catcher_->OffersAllocator()) return CBaseInputPin::GetAllocator(allocator);
  if (allocator) *allocator = nullptr;
  return VFW_E_NO_ALLOCATOR;
}

HRESULT STDMETHODCALLTYPE CFrameCatcherPin::Receive(IMediaSample* sample) {
  const HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return E_POINTER;
  // The data length is used because a buffer may be larger than its frame, and FrameOracle rejects
  // a frame with extra bytes.
  catcher_->Keep(data, sample->GetActualDataLength());
  return S_OK;
}

// Only the major type is checked, so top-down and wider layouts pass as well.
HRESULT CFrameCatcherPin::CheckMediaType(const CMediaType* type) {
  return type->majortype == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CFrameCatcherPin::GetMediaType(int position, CMediaType*) {
  // It proposes nothing: the upstream pin's own type is taken, or the one
  // the connection names.
  return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

}  // namespace corvantis::testing
