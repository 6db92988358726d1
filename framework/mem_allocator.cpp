#include "framework/mem_allocator.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "framework/media_sample.h"

namespace corvantis {

namespace {

// The largest block this allocator hands out, so that every offset into it
// fits a LONG.
constexpr std::uint64_t kMaxBlockBytes = 0x7FFF0000u;

bool IsPowerOfTwo(LONG value) { return value > 0 && (value & (value - 1)) == 0; }

std::uint64_t RoundUp(std::uint64_t value, std::uint64_t multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

// Distance from one sample's data to the next: prefix plus buffer, rounded
// up so that every sample's data keeps the alignment.
std::uint64_t SampleStride(const ALLOCATOR_PROPERTIES& p) {
  return RoundUp(static_cast<std::uint64_t>(p.cbPrefix) + static_cast<std::uint64_t>(p.cbBuffer),
                 static_cast<std::uint64_t>(p.cbAlign));
}

}  // namespace

CMemAllocator::CMemAllocator(const wchar_t* name, IUnknown* outer)
    : CUnknown(name, outer), sampleFreed_(CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr)) {}

CMemAllocator::~CMemAllocator() {
  // Every handed-out sample holds a reference on the allocator, so all of
  // them are home by now.
  FreeBuffers();
  if (sampleFreed_) CloseHandle(sampleFreed_);
}

HRESULT STDMETHODCALLTYPE CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                                       ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  CAutoLock lock(&lock_);
  if (committed_) return VFW_E_ALREADY_COMMITTED;
  if (outstanding_ > 0 || HasBuffers()) return VFW_E_BUFFERS_OUTSTANDING;
  ALLOCATOR_PROPERTIES granted = {};
  const HRESULT hr = GrantProperties(*request, &granted);
  if (FAILED(hr)) return hr;
  properties_ = granted;
  propertiesSet_ = true;
  *actual = properties_;
  return S_OK;
}

HRESULT CMemAllocator::GrantProperties(const ALLOCATOR_PROPERTIES& request,
                                       ALLOCATOR_PROPERTIES* granted) {
  if (!IsPowerOfTwo(request.cbAlign)) return VFW_E_BADALIGN;
  if (request.cBuffers <= 0 || request.cbBuffer <= 0 || request.cbPrefix < 0) {
    return E_INVALIDARG;
  }
  const std::uint64_t stride = SampleStride(request);
  const std::uint64_t total = stride * static_cast<std::uint64_t>(request.cBuffers) +
                              static_cast<std::uint64_t>(request.cbAlign);
  if (total > kMaxBlockBytes) return E_INVALIDARG;
  *granted = request;
  granted->cbBuffer = static_cast<LONG>(stride - static_cast<std::uint64_t>(request.cbPrefix));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  CAutoLock lock(&lock_);
  *properties = properties_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::Commit() {
  CAutoLock lock(&lock_);
  if (!propertiesSet_) return VFW_E_SIZENOTSET;
  if (committed_) return S_OK;
  if (!sampleFreed_) return E_OUTOFMEMORY;
  // Samples still out from before a Decommit keep the old buffers, which are
  // the right size: reuse them.
  if (!HasBuffers()) {
    const HRESULT hr = AllocateBuffers();
    if (FAILED(hr)) {
      FreeBuffers();
      return hr;
    }
  }
  committed_ = true;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::Decommit() {
  CAutoLock lock(&lock_);
  if (!committed_) return S_OK;
  committed_ = false;
  if (waiters_ > 0) {
    ReleaseSemaphore(sampleFreed_, waiters_, nullptr);
    waiters_ = 0;
  }
  if (outstanding_ == 0) FreeBuffers();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*,
                                                   REFERENCE_TIME*, DWORD flags) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  for (;;) {
    {
      CAutoLock lock(&lock_);
      if (!committed_) return VFW_E_NOT_COMMITTED;
      if (!freeSamples_.empty()) {
        CMediaSample* taken = freeSamples_.back();
        freeSamples_.pop_back();
        ++outstanding_;
        taken->ResetForDelivery();
        // Each sample out keeps its allocator alive.
        AddRef();
        *sample = taken;
        return S_OK;
      }
      if (flags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
      ++waiters_;
    }
    WaitForSingleObject(sampleFreed_, INFINITE);
  }
}

HRESULT STDMETHODCALLTYPE CMemAllocator::ReleaseBuffer(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  CAutoLock lock(&lock_);
  for (CMediaSample* candidate : samples_) {
    // Our samples come home by themselves at their last Release, so there
    // is nothing left to do for one of them.
    if (static_cast<IMediaSample*>(candidate) == sample) return S_OK;
  }
  return E_INVALIDARG;
}

void CMemAllocator::ReturnSample(CMediaSample* sample) {
  {
    CAutoLock lock(&lock_);
    freeSamples_.push_back(sample);
    --outstanding_;
    if (waiters_ > 0) {
      --waiters_;
      ReleaseSemaphore(sampleFreed_, 1, nullptr);
    }
    if (!committed_ && outstanding_ == 0) FreeBuffers();
  }
  // Outside the lock: this may be the last reference to the allocator.
  Release();
}

HRESULT CMemAllocator::AllocateBuffers() {
  const std::uint64_t stride = SampleStride(properties_);
  const std::uint64_t align = static_cast<std::uint64_t>(properties_.cbAlign);
  const std::uint64_t count = static_cast<std::uint64_t>(properties_.cBuffers);
  const std::uint64_t total = stride * count + align;
  // Cleared: a writer that fills only part of a frame (letterbox bars are
  // cleared once, when the filter prepares) must not show old memory in
  // buffers made anew by a Commit after a Decommit.
  BYTE* memory = static_cast<BYTE*>(std::calloc(static_cast<size_t>(total), 1));
  if (!memory) return E_OUTOFMEMORY;
  memory_ = memory;

  // Align the first sample's data; the prefix lies in front of it.
  const std::uintptr_t firstData = static_cast<std::uintptr_t>(
      RoundUp(reinterpret_cast<std::uintptr_t>(memory) + properties_.cbPrefix, align));
  const LONG dataSize = static_cast<LONG>(stride - static_cast<std::uint64_t>(properties_.cbPrefix));

  try {
    samples_.reserve(static_cast<size_t>(count));
    freeSamples_.reserve(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    BYTE* data = reinterpret_cast<BYTE*>(firstData + static_cast<std::uintptr_t>(i * stride));
    if (!AddSample(new (std::nothrow) CMediaSample(this, data, dataSize))) return E_OUTOFMEMORY;
  }
  return S_OK;
}

bool CMemAllocator::AddSample(CMediaSample* sample) {
  if (!sample) return false;
  try {
    samples_.push_back(sample);
    freeSamples_.push_back(sample);
  } catch (const std::bad_alloc&) {
    if (!samples_.empty() && samples_.back() == sample) samples_.pop_back();
    delete sample;
    return false;
  }
  return true;
}

LONG CMemAllocator::Outstanding() {
  CAutoLock lock(&lock_);
  return outstanding_;
}

bool CMemAllocator::IsCommitted() {
  CAutoLock lock(&lock_);
  return committed_;
}

LONG CMemAllocator::Waiters() {
  CAutoLock lock(&lock_);
  return waiters_;
}

void CMemAllocator::FreeBuffers() {
  for (CMediaSample* sample : samples_) delete sample;
  samples_.clear();
  freeSamples_.clear();
  std::free(memory_);
  memory_ = nullptr;
}

}  // namespace corvantis
