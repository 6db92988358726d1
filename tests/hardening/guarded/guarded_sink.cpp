/*
 * The upstream pin can take its allocator from this sink's pin and then delivers samples to the
 * pin's Receive, which copies the buffer and probes the memory beside it. The finished record goes
 * to the sink's list, which Record and Received touch under a lock used for nothing else, so the
 * list can be copied out while samples arrive.
 */
#include "tests/hardening/guarded/guarded_sink.h"

#include <new>
#include <utility>

namespace corvantis::testing {

const CLSID CGuardedSink::kClassId = {
    0x2f6b0d53, 0x7c1e, 0x4a98, {0xb3, 0x40, 0x5e, 0x21, 0x8d, 0x96, 0x0a, 0xc7}};

CGuardedSink::CGuardedSink(GuardedAllocator* allocator)
    : CBaseFilter(L"CGuardedSink", nullptr, &lock_, kClassId),
      allocator_(allocator),
      pin_(new (std::nothrow) CGuardedSinkPin(this, &lock_)) {
  allocator_->AddRef();
}

CGuardedSink::~CGuardedSink() {
  delete pin_;
  allocator_->Release();
}

CBasePin* CGuardedSink::GetPin(int index) { return index == 0 ? pin_ : nullptr; }

std::vector<ReceivedSample> CGuardedSink::Received() {
  CAutoLock lock(&recordLock_);
  return received_;
}

void CGuardedSink::Record(ReceivedSample sample) {
  CAutoLock lock(&recordLock_);
  received_.push_back(std::move(sample));
}

CGuardedSinkPin::CGuardedSinkPin(CGuardedSink* sink, CCritSec* lock)
    : CBaseInputPin(L"CGuardedSinkPin", sink, lock, L"Guarded", L"In"), sink_(sink) {}

HRESULT STDMETHODCALLTYPE CGuardedSinkPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  // This reference is the caller's to release; the sink holds its own until its destructor.
  sink_->Allocator()->AddRef();
  *allocator = sink_->Allocator();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CGuardedSinkPin::Receive(IMediaSample* sample) {
  const HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  ReceivedSample received;
  // The whole buffer counts, not the data length, because a guard after it starts where the buffer
  // ends: with 96 bytes the probe is at data + 96, and with a guard in front at data - 1.
  received.size = sample->GetSize();
  if (data && received.size > 0) received.bytes.assign(data, data + received.size);
  received.fromGuardedAllocator = sink_->Allocator()->ReleaseBuffer(sample) == S_OK;
  received.guardBeside = sink_->Allocator()->mode() == GuardMode::kAfter
                             ? IsNoAccess(data + received.size)
                             : IsNoAccess(data - 1);
  sink_->Record(std::move(received));
  return S_OK;
}

HRESULT CGuardedSinkPin::CheckMediaType(const CMediaType*) { return S_OK; }

}  // namespace corvantis::testing
