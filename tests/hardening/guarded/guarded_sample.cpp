#include "tests/hardening/guarded/guarded_sample.h"

#include <vfwmsgs.h>

#include <cstddef>
#include <cstring>

#include "tests/hardening/guarded/guarded_allocator.h"

namespace corvantis::testing {
namespace {

// SetProperties takes every field a sender may set: those in front of the
// buffer fields, which describe the sample itself.
constexpr DWORD kSettableBytes = offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer);

// A CoTaskMem deep copy that the caller frees as the platform's types are
// freed (format block, pUnk reference, then the record).
AM_MEDIA_TYPE* CoTaskMemCopyOf(const AM_MEDIA_TYPE& source) {
  auto* copy = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!copy) return nullptr;
  *copy = source;
  copy->pbFormat = nullptr;
  copy->cbFormat = 0;
  if (source.pbFormat && source.cbFormat) {
    copy->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source.cbFormat));
    if (!copy->pbFormat) {
      CoTaskMemFree(copy);
      return nullptr;
    }
    std::memcpy(copy->pbFormat, source.pbFormat, source.cbFormat);
    copy->cbFormat = source.cbFormat;
  }
  if (copy->pUnk) copy->pUnk->AddRef();
  return copy;
}

}  // namespace

GuardedSample::GuardedSample(GuardedAllocator* allocator, GuardMode mode)
    : allocator_(allocator), block_(mode), mediaType_(mode) {}

GuardedSample::~GuardedSample() = default;

HRESULT STDMETHODCALLTYPE GuardedSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMediaSample || riid == IID_IMediaSample2) {
    *ppv = static_cast<IMediaSample2*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE GuardedSample::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&refCount_));
}

ULONG STDMETHODCALLTYPE GuardedSample::Release() {
  const LONG count = InterlockedDecrement(&refCount_);
  if (count == 0) allocator_->ReturnSample(this);
  return static_cast<ULONG>(count);
}

HRESULT STDMETHODCALLTYPE GuardedSample::GetPointer(BYTE** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = block_.data();
  return S_OK;
}

LONG STDMETHODCALLTYPE GuardedSample::GetSize() { return size_; }

HRESULT STDMETHODCALLTYPE GuardedSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  if (!start || !stop) return E_POINTER;
  if (!(flags_ & AM_SAMPLE_TIMEVALID)) return VFW_E_SAMPLE_TIME_NOT_SET;
  *start = start_;
  if (!(flags_ & AM_SAMPLE_STOPVALID)) {
    *stop = start_ + 1;
    return VFW_S_NO_STOP_TIME;
  }
  *stop = stop_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  SetFlag(AM_SAMPLE_TIMEVALID, start != nullptr);
  SetFlag(AM_SAMPLE_STOPVALID, start != nullptr && stop != nullptr);
  if (start) start_ = *start;
  if (start && stop) stop_ = *stop;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedSample::IsSyncPoint() {
  return (flags_ & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE GuardedSample::SetSyncPoint(BOOL syncPoint) {
  SetFlag(AM_SAMPLE_SPLICEPOINT, syncPoint != FALSE);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedSample::IsPreroll() {
  return (flags_ & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE GuardedSample::SetPreroll(BOOL preroll) {
  SetFlag(AM_SAMPLE_PREROLL, preroll != FALSE);
  return S_OK;
}

LONG STDMETHODCALLTYPE GuardedSample::GetActualDataLength() { return actualLength_; }

HRESULT STDMETHODCALLTYPE GuardedSample::SetActualDataLength(LONG length) {
  if (length < 0 || length > size_) return VFW_E_BUFFER_OVERFLOW;
  actualLength_ = length;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedSample::GetMediaType(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  *type = nullptr;
  if (!(flags_ & AM_SAMPLE_TYPECHANGED)) return S_FALSE;
  *type = CoTaskMemCopyOf(*mediaType_.get());
  return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE GuardedSample::SetMediaType(AM_MEDIA_TYPE* type) {
  if (!type) {
    SetFlag(AM_SAMPLE_TYPECHANGED, false);
    mediaType_.AssignWithoutBlock(AM_MEDIA_TYPE{}, 0);
    return S_OK;
  }
  const bool copied = type->pbFormat && type->cbFormat
                          ? mediaType_.Assign(*type, type->pbFormat, type->cbFormat)
                          : mediaType_.Assign(*type, nullptr, 0);
  SetFlag(AM_SAMPLE_TYPECHANGED, copied);
  return copied ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE GuardedSample::IsDiscontinuity() {
  return (flags_ & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE GuardedSample::SetDiscontinuity(BOOL discontinuity) {
  SetFlag(AM_SAMPLE_DATADISCONTINUITY, discontinuity != FALSE);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedSample::GetMediaTime(LONGLONG* start, LONGLONG* stop) {
  if (!start || !stop) return E_POINTER;
  if (!mediaTimeValid_) return VFW_E_MEDIA_TIME_NOT_SET;
  *start = mediaStart_;
  *stop = mediaStop_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedSample::SetMediaTime(LONGLONG* start, LONGLONG* stop) {
  mediaTimeValid_ = start != nullptr && stop != nullptr;
  if (mediaTimeValid_) {
    mediaStart_ = *start;
    mediaStop_ = *stop;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedSample::GetProperties(DWORD size, BYTE* properties) {
  if (!properties) return E_POINTER;
  if (size > sizeof(AM_SAMPLE2_PROPERTIES)) return E_INVALIDARG;
  AM_SAMPLE2_PROPERTIES all = {};
  all.cbData = size;
  all.dwTypeSpecificFlags = typeSpecificFlags_;
  all.dwSampleFlags = flags_;
  all.lActual = actualLength_;
  all.tStart = start_;
  all.tStop = stop_;
  all.dwStreamId = streamId_;
  all.pMediaType = (flags_ & AM_SAMPLE_TYPECHANGED) ? mediaType_.get() : nullptr;
  all.pbBuffer = block_.data();
  all.cbBuffer = size_;
  std::memcpy(properties, &all, size);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedSample::SetProperties(DWORD size, const BYTE* properties) {
  if (!properties) return E_POINTER;
  if (size < kSettableBytes || size > sizeof(AM_SAMPLE2_PROPERTIES)) return E_INVALIDARG;
  AM_SAMPLE2_PROPERTIES wanted = {};
  std::memcpy(&wanted, properties, size);
  if (wanted.lActual < 0 || wanted.lActual > size_) return VFW_E_BUFFER_OVERFLOW;
  const bool typeChanged = (wanted.dwSampleFlags & AM_SAMPLE_TYPECHANGED) != 0;
  if (typeChanged && !wanted.pMediaType) return E_INVALIDARG;
  if (typeChanged && wanted.pMediaType != mediaType_.get()) {
    const HRESULT hr = SetMediaType(wanted.pMediaType);
    if (FAILED(hr)) return hr;
  }
  flags_ = wanted.dwSampleFlags;
  if (!typeChanged) mediaType_.AssignWithoutBlock(AM_MEDIA_TYPE{}, 0);
  typeSpecificFlags_ = wanted.dwTypeSpecificFlags;
  actualLength_ = wanted.lActual;
  start_ = wanted.tStart;
  stop_ = wanted.tStop;
  streamId_ = wanted.dwStreamId;
  return S_OK;
}

bool GuardedSample::PlaceBuffer(LONG size, LONG prefix, LONG align) {
  if (!block_.Place(static_cast<size_t>(size), static_cast<size_t>(prefix),
                    static_cast<size_t>(align))) {
    size_ = 0;
    return false;
  }
  size_ = size;
  return true;
}

void GuardedSample::FreeBuffer() {
  block_.Free();
  size_ = 0;
}

void GuardedSample::ResetForDelivery() {
  flags_ = 0;
  mediaType_.AssignWithoutBlock(AM_MEDIA_TYPE{}, 0);
  typeSpecificFlags_ = 0;
  actualLength_ = size_;
  start_ = stop_ = 0;
  streamId_ = AM_STREAM_MEDIA;
  mediaTimeValid_ = false;
  mediaStart_ = mediaStop_ = 0;
  refCount_ = 1;
}

void GuardedSample::SetFlag(DWORD flag, bool on) {
  if (on) {
    flags_ |= flag;
  } else {
    flags_ &= ~flag;
  }
}

}  // namespace corvantis::testing
