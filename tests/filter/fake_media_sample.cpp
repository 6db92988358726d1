/*
 * Backs an IMediaSample with memory that ends right at an inaccessible page, so an access just
 * past the end faults at once instead of going unnoticed. Times and marks are plain fields: the
 * setters store them, and the getters translate them into the HRESULTs of the interface.
 * References are counted but never free the sample.
 */
#include "tests/filter/fake_media_sample.h"

#include <vfwmsgs.h>

#include <algorithm>
#include <cstring>

namespace corvantis::testing {
namespace {

SIZE_T PageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

}  // namespace

FakeMediaSample::FakeMediaSample(LONG size, BYTE fill) : size_(size), actualLength_(size) {
  const SIZE_T page = PageSize();
  const SIZE_T bytes = static_cast<SIZE_T>(size > 0 ? size : 0);
  // Rounds up to whole pages. With 4096-byte pages, 5000 bytes take 2 pages, 4096 take 1 and 0
  // take none, which leaves just the guard page.
  const SIZE_T dataPages = (bytes + page - 1) / page;
  region_ = VirtualAlloc(nullptr, (dataPages + 1) * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!region_) return;
  BYTE* guard = static_cast<BYTE*>(region_) + dataPages * page;
  DWORD old = 0;
  VirtualProtect(guard, page, PAGE_NOACCESS, &old);
  // Pushes the data against the guard: 5000 bytes start 3192 bytes into the two pages. The start
  // is thus page-aligned only when the size is a multiple of the page size.
  data_ = guard - bytes;
  Fill(fill);
}

FakeMediaSample::~FakeMediaSample() {
  // MEM_RELEASE needs the base address and a size of zero, so region_ is freed and not data_,
  // which may point inside it.
  if (region_) VirtualFree(region_, 0, MEM_RELEASE);
}

std::vector<BYTE> FakeMediaSample::Bytes() const {
  if (!data_) return {};
  return std::vector<BYTE>(data_, data_ + size_);
}

void FakeMediaSample::Fill(BYTE value) {
  if (data_ && size_ > 0) std::memset(data_, value, static_cast<size_t>(size_));
}

void FakeMediaSample::Write(const std::vector<BYTE>& bytes) {
  if (!data_) return;
  // Input beyond the sample's size is dropped; shorter input leaves the remaining bytes as they
  // were.
  const size_t count = std::min(bytes.size(), static_cast<size_t>(size_));
  std::memcpy(data_, bytes.data(), count);
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMediaSample) {
    *ppv = static_cast<IMediaSample*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE FakeMediaSample::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&refCount_));
}

ULONG STDMETHODCALLTYPE FakeMediaSample::Release() {
  return static_cast<ULONG>(InterlockedDecrement(&refCount_));
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::GetPointer(BYTE** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = data_;
  return S_OK;
}

LONG STDMETHODCALLTYPE FakeMediaSample::GetSize() { return size_; }

HRESULT STDMETHODCALLTYPE FakeMediaSample::GetTime(REFERENCE_TIME* outStart, REFERENCE_TIME* outStop) {
  if (!outStart || !outStop) return E_POINTER;
  if (!timeValid) return VFW_E_SAMPLE_TIME_NOT_SET;
  *outStart = start;
  // A start without a stop is still a success: the stop is reported as one unit later, so a start
  // of 100 gives 101, and the status tells the caller that it is made up.
  if (!stopValid) {
    *outStop = start + 1;
    return VFW_S_NO_STOP_TIME;
  }
  *outStop = stop;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::SetTime(REFERENCE_TIME* newStart, REFERENCE_TIME* newStop) {
  // A null start clears both times, even when a stop is passed. A start alone is valid and leads
  // GetTime to its no-stop answer.
  timeValid = newStart != nullptr;
  stopValid = newStart != nullptr && newStop != nullptr;
  if (newStart) start = *newStart;
  if (newStop) stop = *newStop;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::IsSyncPoint() { return syncPoint ? S_OK : S_FALSE; }

HRESULT STDMETHODCALLTYPE FakeMediaSample::SetSyncPoint(BOOL value) {
  syncPoint = value != FALSE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::IsPreroll() { return preroll ? S_OK : S_FALSE; }

HRESULT STDMETHODCALLTYPE FakeMediaSample::SetPreroll(BOOL value) {
  preroll = value != FALSE;
  return S_OK;
}

LONG STDMETHODCALLTYPE FakeMediaSample::GetActualDataLength() { return actualLength_; }

HRESULT STDMETHODCALLTYPE FakeMediaSample::SetActualDataLength(LONG length) {
  // Counted before the range check, so refused calls show as well.
  ++actualLengthCalls;
  // Zero and the full size are both accepted; a refused length leaves the previous one in force.
  if (length < 0 || length > size_) return VFW_E_BUFFER_OVERFLOW;
  actualLength_ = length;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  *type = nullptr;
  // S_FALSE with a null type is the interface's way of saying that the format is the same as for
  // the previous sample.
  return S_FALSE;
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::SetMediaType(AM_MEDIA_TYPE*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE FakeMediaSample::IsDiscontinuity() { return discontinuity ? S_OK : S_FALSE; }

HRESULT STDMETHODCALLTYPE FakeMediaSample::SetDiscontinuity(BOOL value) {
  discontinuity = value != FALSE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::GetMediaTime(LONGLONG* outStart, LONGLONG* outStop) {
  if (!outStart || !outStop) return E_POINTER;
  if (!mediaTimeValid) return VFW_E_MEDIA_TIME_NOT_SET;
  *outStart = mediaStart;
  *outStop = mediaStop;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::SetMediaTime(LONGLONG* newStart, LONGLONG* newStop) {
  // Unlike SetTime, this needs both ends: one null pointer makes the media time invalid, and the
  // old values stay stored but are no longer reported.
  mediaTimeValid = newStart != nullptr && newStop != nullptr;
  if (mediaTimeValid) {
    mediaStart = *newStart;
    mediaStop = *newStop;
  }
  return S_OK;
}

}  // namespace corvantis::testing
