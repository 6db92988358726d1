/*
 * Implements a media sample over its own page allocation, with the data placed so that its last
 * byte touches a no-access page. Create obtains the pages, Reset prepares the sample for each loan
 * with one reference, and the last Release gives it to the allocator's Return instead of deleting
 * it. The allocator deletes its samples when it drops the pool. The property setters and getters
 * take no lock, so a sample expects one user at a time.
 */
#include "tests/hardening/soak/guarded_sample.h"

#include <new>

#include "framework/platform.h"
#include "tests/hardening/soak/guarded_allocator.h"

namespace corvantis::testing {

GuardedSample* GuardedSample::Create(GuardedAllocator* allocator, LONG size) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const SIZE_T page = system.dwPageSize;
  // Rounded up to whole pages, in bytes: with 4096-byte pages, size 203 gives 4096 and the data
  // starts at offset 3893; size 4097 gives 8192 and offset 4095.
  const SIZE_T dataPages = (static_cast<SIZE_T>(size) + page - 1) / page * page;
  // Committed pages start zeroed.
  BYTE* pages = static_cast<BYTE*>(
      VirtualAlloc(nullptr, dataPages + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!pages) return nullptr;
  DWORD old = 0;
  if (!VirtualProtect(pages + dataPages, page, PAGE_NOACCESS, &old)) {
    VirtualFree(pages, 0, MEM_RELEASE);
    return nullptr;
  }
  GuardedSample* sample =
      new (std::nothrow) GuardedSample(allocator, pages, pages + dataPages - size, size);
  if (!sample) VirtualFree(pages, 0, MEM_RELEASE);
  return sample;
}

GuardedSample::GuardedSample(GuardedAllocator* allocator, BYTE* pages, BYTE* data, LONG size)
    : allocator_(allocator), pages_(pages), data_(data), size_(size), actual_(size) {}

GuardedSample::~GuardedSample() { VirtualFree(pages_, 0, MEM_RELEASE); }

// The allocator calls this under its lock before anyone else holds the sample. The bytes are not
// cleared, so a buffer lent again within one Commit still holds its last contents.
void GuardedSample::Reset() {
  actual_ = size_;
  timed_ = stopTimed_ = mediaTimed_ = false;
  syncPoint_ = preroll_ = discontinuity_ = false;
  refCount_ = 1;
}

HRESULT STDMETHODCALLTYPE GuardedSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMediaSample) {
    *ppv = static_cast<IMediaSample*>(this);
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
  // The result is kept in a local because Return may free this sample, when it is the last one out
  // after a Decommit; no member may be touched afterwards.
  const LONG count = InterlockedDecrement(&refCount_);
  if (count == 0) allocator_->Return(this);
  return static_cast<ULONG>(count);
}

HRESULT STDMETHODCALLTYPE GuardedSample::GetPointer(BYTE** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = data_;
  return S_OK;
}

LONG STDMETHODCALLTYPE GuardedSample::GetSize() { return size_; }

HRESULT STDMETHODCALLTYPE GuardedSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  if (!start || !stop) return E_POINTER;
  if (!timed_) return VFW_E_SAMPLE_TIME_NOT_SET;
  *start = start_;
  // Without a stop time, one unit after the start is reported, and the success code
  // VFW_S_NO_STOP_TIME tells the caller so.
  if (!stopTimed_) {
    *stop = start_ + 1;
    return VFW_S_NO_STOP_TIME;
  }
  *stop = stop_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  timed_ = start != nullptr;
  // A stop without a start is dropped; a null start clears both times.
  stopTimed_ = timed_ && stop != nullptr;
  if (timed_) start_ = *start;
  if (stopTimed_) stop_ = *stop;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedSample::IsSyncPoint() { return syncPoint_ ? S_OK : S_FALSE; }

HRESULT STDMETHODCALLTYPE GuardedSample::SetSyncPoint(BOOL value) {
  syncPoint_ = value != FALSE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedSample::IsPreroll() { return preroll_ ? S_OK : S_FALSE; }

HRESULT STDMETHODCALLTYPE GuardedSample::SetPreroll(BOOL value) {
  preroll_ = value != FALSE;
  return S_OK;
}

LONG STDMETHODCALLTYPE GuardedSample::GetActualDataLength() { return actual_; }

HRESULT STDMETHODCALLTYPE GuardedSample::SetActualDataLength(LONG length) {
  if (length < 0 || length > size_) return VFW_E_BUFFER_OVERFLOW;
  actual_ = length;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedSample::GetMediaType(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  *type = nullptr;
  return S_FALSE;
}

HRESULT STDMETHODCALLTYPE GuardedSample::SetMediaType(AM_MEDIA_TYPE* type) {
  // Null, meaning no type change, is accepted; a real type is refused, as GetMediaType can only
  // report none.
  return type ? E_NOTIMPL : S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedSample::IsDiscontinuity() {
  return discontinuity_ ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE GuardedSample::SetDiscontinuity(BOOL value) {
  discontinuity_ = value != FALSE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedSample::GetMediaTime(LONGLONG* start, LONGLONG* stop) {
  if (!start || !stop) return E_POINTER;
  if (!mediaTimed_) return VFW_E_MEDIA_TIME_NOT_SET;
  *start = mediaStart_;
  *stop = mediaStop_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedSample::SetMediaTime(LONGLONG* start, LONGLONG* stop) {
  mediaTimed_ = start && stop;
  if (mediaTimed_) {
    mediaStart_ = *start;
    mediaStop_ = *stop;
  }
  return S_OK;
}

}  // namespace corvantis::testing
