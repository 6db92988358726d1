/*
 * Ends the graph with a filter that does no work on the frames, so that little besides the
 * delivery is timed. The pin takes its one type from the owning filter, and the two share the
 * filter's lock.
 */
#include "bench/graph/bench_sink.h"

#include <new>

namespace corvantis::bench {
namespace {

// {C3E85A17-9D42-4B6F-8E21-0A5D7F3B94C6}
const CLSID kBenchSinkClassId = {
    0xc3e85a17, 0x9d42, 0x4b6f, {0x8e, 0x21, 0x0a, 0x5d, 0x7f, 0x3b, 0x94, 0xc6}};

}  // namespace

CBenchSink::CBenchSink(const CMediaType& type)
    : CBaseFilter(L"CBenchSink", nullptr, &lock_, kBenchSinkClassId),
      accepted_(type),
      pin_(new (std::nothrow) CBenchSinkPin(this, &lock_)) {}

// The filter owns its pin; a null pin_, left by a failed allocation, is harmless to delete.
CBenchSink::~CBenchSink() { delete pin_; }

CBasePin* CBenchSink::GetPin(int index) { return index == 0 ? pin_ : nullptr; }

CBenchSinkPin::CBenchSinkPin(CBenchSink* sink, CCritSec* lock)
    : CBaseInputPin(L"CBenchSinkPin", sink, lock, L"Frames", L"In"), sink_(sink) {}

HRESULT CBenchSinkPin::CheckMediaType(const CMediaType* type) {
  return *type == sink_->AcceptedType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CBenchSinkPin::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return type->Set(sink_->AcceptedType());
}

HRESULT STDMETHODCALLTYPE CBenchSinkPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  *properties = ALLOCATOR_PROPERTIES{};
  // The fields left at zero state no wish about count, size or prefix.
  properties->cbAlign = 64;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBenchSinkPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  // Only the address is kept, with no reference on the sample, so it is good only while the
  // allocator keeps that memory.
  last_ = data;
  lastSize_ = sample->GetSize();
  ++received_;
  return S_OK;
}

}  // namespace corvantis::bench
