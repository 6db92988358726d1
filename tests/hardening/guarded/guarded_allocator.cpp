/*
 * Fills in the two steps the base allocator leaves open: GrantProperties settles what a request is
 * granted, and AllocateBuffers builds that many samples, each over a guarded block of its own. The
 * arithmetic sits in the static Grant, which GrantProperties calls with the object's mode and the
 * adjustments read under adjustmentLock_. The count of buffers handed out is shared by all
 * instances and is touched only through interlocked calls.
 */
#include "tests/hardening/guarded/guarded_allocator.h"

#include <algorithm>
#include <new>
#include <utility>

#include "tests/hardening/guarded/guarded_sample.h"

namespace corvantis::testing {
namespace {

bool IsPowerOfTwo(LONG value) { return value > 0 && (value & (value - 1)) == 0; }

// Prefix plus buffer of one sample, with room for its alignment.
constexpr LONGLONG kMaxSampleBytes = 0x7FF00000 - GuardedBlock::kMaxAlign;

volatile LONG buffersHandedOut = 0;

}  // namespace

GuardedAllocator* GuardedAllocator::Create(GuardMode mode) {
  GuardedAllocator* allocator = new (std::nothrow) GuardedAllocator(mode);
  if (allocator) allocator->NonDelegatingAddRef();
  return allocator;
}

GuardedAllocator::GuardedAllocator(GuardMode mode)
    : CMemAllocator(L"GuardedAllocator"), mode_(mode) {}

LONG GuardedAllocator::BuffersHandedOut() {
  // Exchanging 0 for 0 never changes the count; it is an atomic read.
  return InterlockedCompareExchange(&buffersHandedOut, 0, 0);
}

HRESULT STDMETHODCALLTYPE GuardedAllocator::GetBuffer(IMediaSample** sample,
                                                      REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                                      DWORD flags) {
  const HRESULT hr = CMemAllocator::GetBuffer(sample, start, stop, flags);
  if (hr == S_OK) InterlockedIncrement(&buffersHandedOut);
  return hr;
}

HRESULT GuardedAllocator::Grant(GuardMode mode, const ALLOCATOR_PROPERTIES& request,
                                LONG adjustBuffers, LONG adjustBytes, ALLOCATOR_PROPERTIES* granted) {
  if (!IsPowerOfTwo(request.cbAlign) || request.cbAlign > static_cast<LONG>(GuardedBlock::kMaxAlign)) {
    return VFW_E_BADALIGN;
  }
  if (request.cBuffers < 1 || request.cbBuffer < 0 || request.cbPrefix < 0) return E_INVALIDARG;
  // 64 bits, because rounding up or adjusting a size near the top of LONG would overflow it. With
  // cbAlign 16, 903 becomes (903 + 15) / 16 * 16 = 912.
  LONGLONG bytes = request.cbBuffer;
  if (mode == GuardMode::kAfter) {
    // An aligned start that ends at the guard needs a multiple of cbAlign.
    bytes = (bytes + request.cbAlign - 1) / request.cbAlign * request.cbAlign;
  }
  bytes = std::max<LONGLONG>(0, bytes + adjustBytes);
  // Checked after rounding and adjustment, so the size that is really granted is the one held to
  // the limit, and the narrowing to LONG below loses nothing.
  if (bytes + request.cbPrefix > kMaxSampleBytes) return E_INVALIDARG;
  *granted = request;
  granted->cbBuffer = static_cast<LONG>(bytes);
  granted->cBuffers = std::max<LONG>(0, request.cBuffers + adjustBuffers);
  return S_OK;
}

void GuardedAllocator::SetGrantAdjustment(LONG buffers, LONG bytes) {
  CAutoLock lock(&adjustmentLock_);
  adjustBuffers_ = buffers;
  adjustBytes_ = bytes;
}

HRESULT GuardedAllocator::GrantProperties(const ALLOCATOR_PROPERTIES& request,
                                          ALLOCATOR_PROPERTIES* granted) {
  CAutoLock lock(&adjustmentLock_);
  return Grant(mode_, request, adjustBuffers_, adjustBytes_, granted);
}

HRESULT GuardedAllocator::AllocateBuffers() {
  const ALLOCATOR_PROPERTIES& p = GrantedProperties();
  // A cBuffers adjusted down to 0 skips the loop and still gives S_OK.
  for (LONG i = 0; i < p.cBuffers; ++i) {
    GuardedBlock block(mode_);
    BYTE* data = block.Place(static_cast<size_t>(p.cbBuffer), static_cast<size_t>(p.cbPrefix),
                             static_cast<size_t>(p.cbAlign));
    // A new block's pages come straight from VirtualAlloc, so they start
    // cleared.
    if (!data) return E_OUTOFMEMORY;
    if (!AddSample(new (std::nothrow) GuardedSample(this, std::move(block), p.cbBuffer))) {
      return E_OUTOFMEMORY;
    }
  }
  return S_OK;
}

}  // namespace corvantis::testing
