#include "tests/hardening/guarded/guarded_allocator.h"

#include <vfwmsgs.h>

#include <algorithm>
#include <new>

#include "tests/hardening/guarded/guarded_sample.h"

namespace corvantis::testing {
namespace {

bool IsPowerOfTwo(LONG value) { return value > 0 && (value & (value - 1)) == 0; }

// Prefix plus buffer of one sample, with room for its alignment.
constexpr LONGLONG kMaxSampleBytes = 0x7FF00000 - GuardedBlock::kMaxAlign;

class Lock {
 public:
  explicit Lock(CRITICAL_SECTION* section) : section_(section) { EnterCriticalSection(section_); }
  ~Lock() { LeaveCriticalSection(section_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  CRITICAL_SECTION* const section_;
};

}  // namespace

GuardedAllocator* GuardedAllocator::Create(GuardMode mode) {
  return new (std::nothrow) GuardedAllocator(mode);
}

GuardedAllocator::GuardedAllocator(GuardMode mode) : mode_(mode) {
  InitializeCriticalSection(&lock_);
  InitializeConditionVariable(&sampleFreed_);
}

GuardedAllocator::~GuardedAllocator() {
  // Every sample out holds a reference, so all of them are home.
  for (GuardedSample* sample : samples_) delete sample;
  DeleteCriticalSection(&lock_);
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
  Lock lock(&lock_);
  if (committed_) return VFW_E_ALREADY_COMMITTED;
  if (outstanding_ > 0 || hasBuffers_) return VFW_E_BUFFERS_OUTSTANDING;
  ALLOCATOR_PROPERTIES granted = {};
  const HRESULT hr = Grant(mode_, *request, adjustBuffers_, adjustBytes_, &granted);
  if (FAILED(hr)) return hr;
  properties_ = granted;
  propertiesSet_ = true;
  *actual = properties_;
  return S_OK;
}

HRESULT GuardedAllocator::Grant(GuardMode mode, const ALLOCATOR_PROPERTIES& request,
                                LONG adjustBuffers, LONG adjustBytes, ALLOCATOR_PROPERTIES* granted) {
  if (!IsPowerOfTwo(request.cbAlign) || request.cbAlign > static_cast<LONG>(GuardedBlock::kMaxAlign)) {
    return VFW_E_BADALIGN;
  }
  if (request.cBuffers < 1 || request.cbBuffer < 0 || request.cbPrefix < 0) return E_INVALIDARG;
  LONGLONG bytes = request.cbBuffer;
  if (mode == GuardMode::kAfter) {
    // An aligned start that ends at the guard needs a multiple of cbAlign.
    bytes = (bytes + request.cbAlign - 1) / request.cbAlign * request.cbAlign;
  }
  bytes = std::max<LONGLONG>(0, bytes + adjustBytes);
  if (bytes + request.cbPrefix > kMaxSampleBytes) return E_INVALIDARG;
  *granted = request;
  granted->cbBuffer = static_cast<LONG>(bytes);
  granted->cBuffers = std::max<LONG>(0, request.cBuffers + adjustBuffers);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  Lock lock(&lock_);
  *properties = properties_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedAllocator::Commit() {
  Lock lock(&lock_);
  if (!propertiesSet_) return VFW_E_SIZENOTSET;
  if (committed_) return S_OK;
  // Samples still out from before a Decommit keep their pages: reuse them.
  if (!hasBuffers_) {
    const HRESULT hr = MakeBuffers();
    if (FAILED(hr)) return hr;
  }
  committed_ = true;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedAllocator::Decommit() {
  Lock lock(&lock_);
  if (!committed_) return S_OK;
  committed_ = false;
  WakeAllConditionVariable(&sampleFreed_);
  if (outstanding_ == 0) FreeBuffers();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*,
                                                      REFERENCE_TIME*, DWORD flags) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  Lock lock(&lock_);
  for (;;) {
    if (!committed_) return VFW_E_NOT_COMMITTED;
    if (!free_.empty()) break;
    if (flags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
    ++waiters_;
    SleepConditionVariableCS(&sampleFreed_, &lock_, INFINITE);
    --waiters_;
  }
  GuardedSample* taken = free_.back();
  free_.pop_back();
  ++outstanding_;
  taken->ResetForDelivery();
  // Each sample out keeps its allocator alive.
  AddRef();
  *sample = taken;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GuardedAllocator::ReleaseBuffer(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  Lock lock(&lock_);
  for (GuardedSample* candidate : samples_) {
    if (static_cast<IMediaSample*>(candidate) == sample) return S_OK;
  }
  return E_INVALIDARG;
}

void GuardedAllocator::SetGrantAdjustment(LONG buffers, LONG bytes) {
  Lock lock(&lock_);
  adjustBuffers_ = buffers;
  adjustBytes_ = bytes;
}

LONG GuardedAllocator::Outstanding() {
  Lock lock(&lock_);
  return outstanding_;
}

bool GuardedAllocator::IsCommitted() {
  Lock lock(&lock_);
  return committed_;
}

LONG GuardedAllocator::Waiters() {
  Lock lock(&lock_);
  return waiters_;
}

void GuardedAllocator::ReturnSample(GuardedSample* sample) {
  {
    Lock lock(&lock_);
    free_.push_back(sample);
    --outstanding_;
    WakeAllConditionVariable(&sampleFreed_);
    if (!committed_ && outstanding_ == 0) FreeBuffers();
  }
  // Outside the lock: this may be the allocator's last reference.
  Release();
}

HRESULT GuardedAllocator::MakeBuffers() {
  const size_t count = static_cast<size_t>(properties_.cBuffers);
  try {
    samples_.reserve(count);
    free_.reserve(count);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  while (samples_.size() < count) {
    GuardedSample* sample = new (std::nothrow) GuardedSample(this, mode_);
    if (!sample) return E_OUTOFMEMORY;
    samples_.push_back(sample);
  }
  while (samples_.size() > count) {
    delete samples_.back();
    samples_.pop_back();
  }
  free_.clear();
  for (GuardedSample* sample : samples_) {
    if (!sample->PlaceBuffer(properties_.cbBuffer, properties_.cbPrefix, properties_.cbAlign)) {
      FreeBuffers();
      return E_OUTOFMEMORY;
    }
    free_.push_back(sample);
  }
  hasBuffers_ = true;
  return S_OK;
}

void GuardedAllocator::FreeBuffers() {
  // The samples stay (a stale pointer to one is still a valid object); their
  // pages go, so a stale buffer pointer faults.
  for (GuardedSample* sample : samples_) sample->FreeBuffer();
  free_.clear();
  hasBuffers_ = false;
}

}  // namespace corvantis::testing
