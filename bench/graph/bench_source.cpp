/*
 * Feeds the graph with samples whose pixels are written once, so that pushing a frame costs no
 * copy. Once connected and running, Prefill copies the frame into each buffer of the pin's
 * allocator. NextSample then takes a buffer and sets only its length, times and marks, and Push
 * delivers it. This relies on nobody downstream writing into the buffers.
 */
#include "bench/graph/bench_source.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace corvantis::bench {
namespace {

// {5B7E1D94-2C3A-4F86-B0E5-71A9C4D2E803}
const CLSID kBenchSourceClassId = {
    0x5b7e1d94, 0x2c3a, 0x4f86, {0xb0, 0xe5, 0x71, 0xa9, 0xc4, 0xd2, 0xe8, 0x03}};

}  // namespace

CBenchSource::CBenchSource(const CMediaType& type, std::vector<uint8_t> frame)
    : CBaseFilter(L"CBenchSource", nullptr, &lock_, kBenchSourceClassId),
      offered_(type),
      frame_(std::move(frame)),
      pin_(new (std::nothrow) CBenchSourcePin(this, &lock_)) {}

CBenchSource::~CBenchSource() { delete pin_; }

CBasePin* CBenchSource::GetPin(int index) { return index == 0 ? pin_ : nullptr; }

HRESULT CBenchSource::Prefill() {
  IMemAllocator* allocator = pin_->Allocator();
  // There is no allocator until the output pin is connected.
  if (!allocator) return VFW_E_NO_ALLOCATOR;
  ALLOCATOR_PROPERTIES granted = {};
  HRESULT hr = allocator->GetProperties(&granted);
  if (FAILED(hr)) return hr;
  // Every buffer out at once, so each is filled.
  std::vector<IMediaSample*> taken;
  for (long i = 0; i < granted.cBuffers && SUCCEEDED(hr); ++i) {
    IMediaSample* sample = nullptr;
    // NOWAIT makes a buffer that is still held elsewhere an error here instead of an endless wait.
    hr = allocator->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT);
    if (FAILED(hr)) break;
    taken.push_back(sample);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // A smaller buffer would be overrun by the copy below.
    if (!data || sample->GetSize() < FrameBytes()) {
      hr = E_UNEXPECTED;
      break;
    }
    std::memcpy(data, frame_.data(), frame_.size());
    input_ = data;
  }
  // Runs after a failure too, so the buffers taken so far go back to the allocator.
  for (IMediaSample* sample : taken) sample->Release();
  return hr;
}

HRESULT CBenchSource::NextSample(REFERENCE_TIME start, REFERENCE_TIME stop,
                                 IMediaSample** sample) {
  *sample = nullptr;
  IMediaSample* taken = nullptr;
  // With no flags this waits for a free buffer. If only one was granted, a caller that still holds
  // the previous sample would wait on itself.
  const HRESULT hr = pin_->GetDeliveryBuffer(&taken, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  taken->SetActualDataLength(FrameBytes());
  taken->SetTime(&start, &stop);
  taken->SetSyncPoint(TRUE);
  if (typeOnEverySample_) taken->SetMediaType(&offered_);
  *sample = taken;
  return S_OK;
}

HRESULT CBenchSource::Push(REFERENCE_TIME start, REFERENCE_TIME stop) {
  IMediaSample* sample = nullptr;
  HRESULT hr = NextSample(start, stop, &sample);
  if (FAILED(hr)) return hr;
  hr = pin_->Deliver(sample);
  // Deliver leaves this reference with the caller; without the release the buffer would never
  // return to the allocator.
  sample->Release();
  return hr;
}

CBenchSourcePin::CBenchSourcePin(CBenchSource* source, CCritSec* lock)
    : CBaseOutputPin(L"CBenchSourcePin", source, lock, L"Frames", L"Out"), source_(source) {}

HRESULT CBenchSourcePin::CheckMediaType(const CMediaType* type) {
  return *type == source_->OfferedType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CBenchSourcePin::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return type->Set(source_->OfferedType());
}

// Raises the downstream pin's wishes to the source's own minimum and keeps larger ones. For an 8x8
// RGB32 frame, a request of all zeros becomes 1 buffer of 256 bytes aligned to 64.
HRESULT CBenchSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  request->cBuffers = std::max<long>(request->cBuffers, 1);
  request->cbBuffer = std::max<long>(request->cbBuffer, source_->FrameBytes());
  request->cbAlign = std::max<long>(request->cbAlign, 64);
  ALLOCATOR_PROPERTIES granted = {};
  const HRESULT hr = allocator->SetProperties(request, &granted);
  if (FAILED(hr)) return hr;
  // SetProperties may succeed and still grant less than was asked, so count and size are compared
  // as well.
  if (granted.cBuffers < request->cBuffers || granted.cbBuffer < request->cbBuffer) return E_FAIL;
  return S_OK;
}

}  // namespace corvantis::bench
