// The graph timing's sink filter: one input pin that takes the one type it
// is given, and a Receive that only counts the sample and notes its buffer.
#pragma once

#include <cstdint>

#include "framework/base_filter.h"
#include "framework/critical_section.h"
#include "framework/input_pin.h"
#include "framework/media_type.h"

namespace corvantis::bench {

class CBenchSinkPin;

class CBenchSink : public CBaseFilter {
 public:
  explicit CBenchSink(const CMediaType& type);
  ~CBenchSink() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int index) override;
  CBenchSinkPin* Pin() const { return pin_; }
  const CMediaType& AcceptedType() const { return accepted_; }

 private:
  CCritSec lock_;
  CMediaType accepted_;
  CBenchSinkPin* pin_;
};

class CBenchSinkPin : public CBaseInputPin {
 public:
  CBenchSinkPin(CBenchSink* sink, CCritSec* lock);
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
  // Asks for 64-byte aligned buffers, like the scaler timing's frames.
  HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;

  // What came in: how many samples, and the buffer of the last one.
  long Received() const { return received_; }
  uint8_t* LastBuffer() const { return last_; }
  int32_t LastSize() const { return lastSize_; }

 private:
  CBenchSink* const sink_;
  long received_ = 0;
  uint8_t* last_ = nullptr;
  int32_t lastSize_ = 0;
};

}  // namespace corvantis::bench
