/*
 * Keeps the stream properties of one allocator buffer and counts the references to it. A delivery
 * begins when the allocator calls ResetForDelivery, which sets the count to one; the setters and
 * getters then work mainly on one shared word of flag bits, which decides whether the stored times
 * count. The last Release hands the sample back through ReturnSample. Only the reference count is
 * changed with interlocked operations, so the other fields rely on their users not to change them
 * concurrently.
 */
#include "framework/media_sample.h"

#include <cstddef>
#include <cstring>

#include "framework/media_type.h"
#include "framework/mem_allocator.h"

namespace corvantis {

namespace {

// SetProperties needs every field a sender may set: flags through the media
// type pointer. The buffer fields after them describe the sample itself.
constexpr DWORD kSettablePropertiesSize = offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer);

}  // namespace

// The count stays at zero until the first ResetForDelivery, so a sample on the free list has no
// owner.
CMediaSample::CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size)
    : allocator_(allocator), buffer_(buffer), size_(size), actualLength_(size) {}

// During destruction the virtual ReleaseType call resolves to this class's version, so a type kept
// by an override has to be gone by now.
CMediaSample::~CMediaSample() { DropMediaType(); }

HRESULT STDMETHODCALLTYPE CMediaSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMediaSample || riid == IID_IMediaSample2) {
    *ppv = static_cast<IMediaSample2*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CMediaSample::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&refCount_));
}

ULONG STDMETHODCALLTYPE CMediaSample::Release() {
  const LONG count = InterlockedDecrement(&refCount_);
  // ReturnSample may delete this sample or let another thread take it at once, so nothing after
  // this call may touch a member; the result comes from the local count.
  if (count == 0) allocator_->ReturnSample(this);
  return static_cast<ULONG>(count);
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetPointer(BYTE** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = buffer_;
  return S_OK;
}

LONG STDMETHODCALLTYPE CMediaSample::GetSize() { return size_; }

HRESULT STDMETHODCALLTYPE CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  if (!start || !stop) return E_POINTER;
  if (!(flags_ & AM_SAMPLE_TIMEVALID)) return VFW_E_SAMPLE_TIME_NOT_SET;
  *start = start_;
  // Without a stop time the caller still gets a usable interval: a start of 1000 yields 1000 to
  // 1001, with a success code that tells the two cases apart.
  if (!(flags_ & AM_SAMPLE_STOPVALID)) {
    *stop = start_ + 1;
    return VFW_S_NO_STOP_TIME;
  }
  *stop = stop_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  // A null start clears both times and ignores stop. The old values stay in the fields, but
  // without their flag bits GetTime does not report them.
  if (!start) {
    flags_ &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
    return S_OK;
  }
  start_ = *start;
  flags_ |= AM_SAMPLE_TIMEVALID;
  if (stop) {
    stop_ = *stop;
    flags_ |= AM_SAMPLE_STOPVALID;
  } else {
    flags_ &= ~AM_SAMPLE_STOPVALID;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::IsSyncPoint() {
  return (flags_ & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetSyncPoint(BOOL syncPoint) {
  SetFlag(AM_SAMPLE_SPLICEPOINT, syncPoint);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::IsPreroll() {
  return (flags_ & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetPreroll(BOOL preroll) {
  SetFlag(AM_SAMPLE_PREROLL, preroll);
  return S_OK;
}

LONG STDMETHODCALLTYPE CMediaSample::GetActualDataLength() { return actualLength_; }

HRESULT STDMETHODCALLTYPE CMediaSample::SetActualDataLength(LONG length) {
  if (length < 0 || length > size_) return VFW_E_BUFFER_OVERFLOW;
  actualLength_ = length;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  *type = nullptr;
  // S_FALSE is a success code, so callers must test the pointer and not just SUCCEEDED.
  if (!mediaType_) return S_FALSE;
  *type = CreateMediaType(mediaType_);
  return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
  if (!type) {
    DropMediaType();
    return S_OK;
  }
  // Copying before dropping keeps the old type when memory runs out, and lets a caller pass in the
  // very pointer that GetProperties gave out.
  AM_MEDIA_TYPE* copy = KeepType(*type);
  if (!copy) return E_OUTOFMEMORY;
  DropMediaType();
  mediaType_ = copy;
  // Must follow DropMediaType, which clears this bit.
  flags_ |= AM_SAMPLE_TYPECHANGED;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::IsDiscontinuity() {
  return (flags_ & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetDiscontinuity(BOOL discontinuity) {
  SetFlag(AM_SAMPLE_DATADISCONTINUITY, discontinuity);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* stop) {
  if (!start || !stop) return E_POINTER;
  if (!mediaTimeValid_) return VFW_E_MEDIA_TIME_NOT_SET;
  *start = mediaStart_;
  *stop = mediaStop_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* stop) {
  if (!start) {
    mediaTimeValid_ = false;
    return S_OK;
  }
  // Unlike SetTime, a start without a stop is refused, and the previous media times stay in force.
  if (!stop) return E_POINTER;
  mediaStart_ = *start;
  mediaStop_ = *stop;
  mediaTimeValid_ = true;
  return S_OK;
}

// Fills a complete structure and copies out its first `size` bytes, so a short request gets just
// the leading fields: 16 bytes end after lActual. The media type pointer is the sample's own, not
// a copy, and is valid only until the type is replaced or dropped.
HRESULT STDMETHODCALLTYPE CMediaSample::GetProperties(DWORD size, BYTE* properties) {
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
  all.pMediaType = mediaType_;
  all.pbBuffer = buffer_;
  all.cbBuffer = size_;
  std::memcpy(properties, &all, size);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetProperties(DWORD size, const BYTE* properties) {
  if (!properties) return E_POINTER;
  if (size < kSettablePropertiesSize || size > sizeof(AM_SAMPLE2_PROPERTIES)) return E_INVALIDARG;
  AM_SAMPLE2_PROPERTIES wanted = {};
  // The caller's structure may end before the buffer fields, so it is read into a zeroed local
  // one. Those buffer fields are ignored if present.
  std::memcpy(&wanted, properties, size);
  if (wanted.lActual < 0 || wanted.lActual > size_) return VFW_E_BUFFER_OVERFLOW;
  const bool typeChanged = (wanted.dwSampleFlags & AM_SAMPLE_TYPECHANGED) != 0;
  if (typeChanged && !wanted.pMediaType) return E_INVALIDARG;

  // The last step that can fail comes before the first change, so an error leaves the sample as it
  // was.
  AM_MEDIA_TYPE* copy = nullptr;
  if (typeChanged) {
    copy = KeepType(*wanted.pMediaType);
    if (!copy) return E_OUTOFMEMORY;
  }
  DropMediaType();
  mediaType_ = copy;
  // Replaces every flag at once, including the time-valid bits that govern tStart and tStop. The
  // type-changed bit agrees with mediaType_, since `copy` is null exactly when that bit is absent.
  flags_ = wanted.dwSampleFlags;
  typeSpecificFlags_ = wanted.dwTypeSpecificFlags;
  actualLength_ = wanted.lActual;
  start_ = wanted.tStart;
  stop_ = wanted.tStop;
  streamId_ = wanted.dwStreamId;
  return S_OK;
}

// A returned sample keeps its attached type until this call or its destruction. The count can be
// set by plain assignment because the allocator calls this under its lock, after taking the sample
// off the free list.
void CMediaSample::ResetForDelivery() {
  DropMediaType();
  flags_ = 0;
  typeSpecificFlags_ = 0;
  actualLength_ = size_;
  start_ = stop_ = 0;
  streamId_ = AM_STREAM_MEDIA;
  mediaTimeValid_ = false;
  mediaStart_ = mediaStop_ = 0;
  refCount_ = 1;
}

void CMediaSample::SetFlag(DWORD flag, BOOL on) {
  if (on) {
    flags_ |= flag;
  } else {
    flags_ &= ~flag;
  }
}

AM_MEDIA_TYPE* CMediaSample::KeepType(const AM_MEDIA_TYPE& type) { return CreateMediaType(&type); }

void CMediaSample::ReleaseType(AM_MEDIA_TYPE* kept) { DeleteMediaType(kept); }

// Keeps the pointer and the type-changed bit in step. The release goes through ReleaseType so that
// it matches whatever KeepType allocated.
void CMediaSample::DropMediaType() {
  if (mediaType_) ReleaseType(mediaType_);
  mediaType_ = nullptr;
  flags_ &= ~AM_SAMPLE_TYPECHANGED;
}

}  // namespace corvantis
