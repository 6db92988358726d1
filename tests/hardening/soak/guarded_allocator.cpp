/*
 * Runs a fixed pool of page-guarded media samples as a COM allocator: SetProperties fixes their
 * count and size, Commit creates them, GetBuffer lends them out and a sample's last Release brings
 * it back through Return. One lock guards the pool's state, and a semaphore wakes threads that
 * found the free list empty. Each sample lent holds a reference on the allocator, so the pool
 * outlives its borrowers. The memory goes once the pool is decommitted and the last sample is
 * home.
 */
#include "tests/hardening/soak/guarded_allocator.h"

#include <climits>
#include <new>

#include "framework/platform.h"
#include "tests/hardening/soak/guarded_sample.h"

namespace corvantis::testing {
namespace {

// Shared by all allocators, whose locks are separate, hence the interlocked increment; a buffer
// lent twice counts twice.
volatile LONG handedOut = 0;

}  // namespace

LONG GuardedAllocator::BuffersHandedOut() { return handedOut; }

GuardedAllocator* GuardedAllocator::Create() { return new (std::nothrow) GuardedAllocator(); }

GuardedAllocator::GuardedAllocator()
    : sampleFreed_(CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr)) {}

GuardedAllocator::~GuardedAllocator() {
  // Every sample out holds a reference, so all are home.
  FreeSamples();
  if (sampleFreed_) CloseHandle(sampleFreed_);
}

HRESULT STDMETHODCALLTYPE GuardedAllocator::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
    *ppv = static_cast<IMemAllocator*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE GuardedAllocator::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&refCount_));
}

ULONG STDMETHODCALLTYPE GuardedAllocator::Release() {
  const LONG count = InterlockedDecrement(&refCount_);
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

HRESULT STDMETHODCALLTYPE GuardedAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                                          ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  CAutoLock lock(&lock_);
  if (committed_) return VFW_E_ALREADY_COMMITTED;
  if (outstanding_ > 0) return VFW_E_BUFFERS_OUTSTANDING;
  if (request->cBuffers <= 0 || request->cbBuffer <= 0) return E_INVALIDARG;
  FreeSamples();
  properties_ = ALLOCATOR_PROPERTIES{request->cBuffers, request->cbBuffer, 1, 0};
  propertiesSet_ = true;
  *actual = properties_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  CAutoLock lock(&lock_);
  *properties = properties_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedAllocator::Commit() {
  CAutoLock lock(&lock_);
  if (!propertiesSet_) return VFW_E_SIZENOTSET;
  if (committed_) return S_OK;
  // Samples remain here only if a Decommit left some out; that set is then reused as it stands,
  // without new pages.
  if (samples_.empty()) {
    for (LONG i = 0; i < properties_.cBuffers; ++i) {
      GuardedSample* sample = GuardedSample::Create(this, properties_.cbBuffer);
      if (!sample) {
        FreeSamples();
        return E_OUTOFMEMORY;
      }
      samples_.push_back(sample);
      free_.push_back(sample);
    }
  }
  committed_ = true;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedAllocator::Decommit() {
  CAutoLock lock(&lock_);
  if (!committed_) return S_OK;
  committed_ = false;
  // Each waiter is woken to check committed_ again and fail with VFW_E_NOT_COMMITTED; the count is
  // zeroed so that a later Return does not signal for them twice.
  if (waiters_ > 0) {
    ReleaseSemaphore(sampleFreed_, waiters_, nullptr);
    waiters_ = 0;
  }
  if (outstanding_ == 0) FreeSamples();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*,
                                                      REFERENCE_TIME*, DWORD flags) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  for (;;) {
    {
      CAutoLock lock(&lock_);
      if (!committed_) return VFW_E_NOT_COMMITTED;
      if (!free_.empty()) {
        GuardedSample* taken = free_.back();
        free_.pop_back();
        ++outstanding_;
        taken->Reset();
        AddRef();  // each sample out keeps its allocator
        InterlockedIncrement(&handedOut);
        *sample = taken;
        return S_OK;
      }
      if (flags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
      // Counted under the lock before waiting, so a Return that comes in between already signals;
      // the semaphore keeps that count and the wait ends at once. A woken thread looks again,
      // since another may have taken the buffer first.
      ++waiters_;
    }
    WaitForSingleObject(sampleFreed_, INFINITE);
  }
}

HRESULT STDMETHODCALLTYPE GuardedAllocator::ReleaseBuffer(IMediaSample*) { return S_OK; }

void GuardedAllocator::Return(GuardedSample* sample) {
  {
    CAutoLock lock(&lock_);
    free_.push_back(sample);
    --outstanding_;
    if (waiters_ > 0) {
      --waiters_;
      ReleaseSemaphore(sampleFreed_, 1, nullptr);
    }
    // The last buffer home after a Decommit frees the pool, including the sample whose Release is
    // calling.
    if (!committed_ && outstanding_ == 0) FreeSamples();
  }
  Release();  // outside the lock: it may be the last reference
}

void GuardedAllocator::FreeSamples() {
  for (GuardedSample* sample : samples_) delete sample;
  samples_.clear();
  free_.clear();
}

}  // namespace corvantis::testing
