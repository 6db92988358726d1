/*
 * Ends a stream at one input pin and notes what the upstream side does to it. A test sets a
 * Behaviour, connects and streams, then reads back copies of the call and type lists. The pin
 * fetches the current behaviour whenever an answer depends on it, so a change counts from the next
 * call. The behaviour and both lists share recordLock_; recording does not take the lock_ given to
 * the base filter and the pin.
 */
#include "tests/support/probe_sink.h"

#include <new>
#include <sstream>

namespace corvantis::testing {

const CLSID CProbeSink::kClassId = {
    0x7e4d2b19, 0x90a3, 0x4f6c, {0xa1, 0x58, 0x3b, 0x0c, 0x64, 0xe2, 0x97, 0x15}};

CProbeSink::CProbeSink()
    : CBaseFilter(L"CProbeSink", nullptr, &lock_, kClassId), pin_(new (std::nothrow) CProbeSinkPin(this, &lock_)) {}

// The sink owns its pin through a plain pointer; a null one, left by a failed nothrow allocation,
// is harmless to delete.
CProbeSink::~CProbeSink() { delete pin_; }

CBasePin* CProbeSink::GetPin(int index) { return index == 0 ? pin_ : nullptr; }

void CProbeSink::SetBehaviour(const Behaviour& behaviour) {
  CAutoLock lock(&recordLock_);
  behaviour_ = behaviour;
}

CProbeSink::Behaviour CProbeSink::CurrentBehaviour() {
  CAutoLock lock(&recordLock_);
  return behaviour_;
}

std::vector<std::string> CProbeSink::Calls() {
  CAutoLock lock(&recordLock_);
  return calls_;
}

std::vector<CMediaType> CProbeSink::CheckedTypes() {
  CAutoLock lock(&recordLock_);
  return checked_;
}

void CProbeSink::Record(const std::string& call, const CMediaType* checked) {
  CAutoLock lock(&recordLock_);
  calls_.push_back(call);
  if (checked) checked_.push_back(*checked);
}

CProbeSinkPin::CProbeSinkPin(CProbeSink* sink, CCritSec* lock)
    : CBaseInputPin(L"CProbeSinkPin", sink, lock, L"Probe", L"In"), sink_(sink) {}

HRESULT STDMETHODCALLTYPE CProbeSinkPin::EndOfStream() {
  sink_->Record("EndOfStream");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CProbeSinkPin::BeginFlush() {
  sink_->Record("BeginFlush");
  return CBaseInputPin::BeginFlush();
}

HRESULT STDMETHODCALLTYPE CProbeSinkPin::EndFlush() {
  sink_->Record("EndFlush");
  return CBaseInputPin::EndFlush();
}

HRESULT STDMETHODCALLTYPE CProbeSinkPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  std::ostringstream call;
  call << "NewSegment " << start << " " << stop << " " << rate;
  sink_->Record(call.str());
  return CBaseInputPin::NewSegment(start, stop, rate);
}

HRESULT STDMETHODCALLTYPE CProbeSinkPin::GetAllocator(IMemAllocator** allocator) {
  if (sink_->CurrentBehaviour().refuseGetAllocator) {
    // An out pointer must be null on failure, so the caller has no stray interface to release.
    if (allocator) *allocator = nullptr;
    return E_NOTIMPL;
  }
  return CBaseInputPin::GetAllocator(allocator);
}

HRESULT STDMETHODCALLTYPE CProbeSinkPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  const CProbeSink::Behaviour behaviour = sink_->CurrentBehaviour();
  if (!behaviour.hasRequirements) return E_NOTIMPL;
  *properties = behaviour.requirements;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CProbeSinkPin::Receive(IMediaSample* sample) {
  // The base decides first: any result but S_OK, S_FALSE included, goes back unrecorded.
  const HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  sink_->Record("Receive");
  return S_OK;
}

// The base answers S_OK for a sink: it has no output pins.
HRESULT STDMETHODCALLTYPE CProbeSinkPin::ReceiveCanBlock() {
  if (sink_->CurrentBehaviour().receiveNeverBlocks) return S_FALSE;
  return CBaseInputPin::ReceiveCanBlock();
}

HRESULT CProbeSinkPin::CheckMediaType(const CMediaType* type) {
  // Recorded ahead of the verdict, so CheckedTypes also shows the types that are refused.
  sink_->Record("CheckMediaType", type);
  const CProbeSink::Behaviour behaviour = sink_->CurrentBehaviour();
  if (behaviour.accepted.empty()) return S_OK;
  for (const CMediaType& accepted : behaviour.accepted) {
    if (accepted == *type) return S_OK;
  }
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CProbeSinkPin::GetMediaType(int position, CMediaType* type) {
  // Tested before the cast, since -1 as size_t would pass for a position past the end. With two
  // proposed types, 0 and 1 yield them and 2 yields VFW_S_NO_MORE_ITEMS, which is itself a success
  // code.
  if (position < 0) return E_INVALIDARG;
  const CProbeSink::Behaviour behaviour = sink_->CurrentBehaviour();
  if (static_cast<size_t>(position) >= behaviour.proposed.size()) return VFW_S_NO_MORE_ITEMS;
  return type->Set(behaviour.proposed[static_cast<size_t>(position)]);
}

}  // namespace corvantis::testing
