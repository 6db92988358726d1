// The graph timing's source filter: one output pin offering one RGB type.
// Its buffers are filled once with the test frame when streaming starts;
// every frame after that goes out in a buffer that already holds it.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base_filter.h"
#include "framework/critical_section.h"
#include "framework/media_type.h"
#include "framework/output_pin.h"

namespace corvantis::bench {

class CBenchSourcePin;

class CBenchSource : public CBaseFilter {
 public:
  // `type` is the one type offered; `frame` the bytes every sample carries.
  CBenchSource(const CMediaType& type, std::vector<uint8_t> frame);
  ~CBenchSource() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int index) override;
  CBenchSourcePin* Pin() const { return pin_; }
  const CMediaType& OfferedType() const { return offered_; }
  int32_t FrameBytes() const { return static_cast<int32_t>(frame_.size()); }

  // Writes the frame into every buffer of the allocator, once. The graph
  // must be paused or running. The address of the (last) buffer filled is
  // kept for InputBuffer.
  HRESULT Prefill();
  // Delivers one sample with the given times; returns what Receive said.
  HRESULT Push(REFERENCE_TIME start, REFERENCE_TIME stop);
  // A sample as Push would deliver it, for a caller that delivers it
  // itself. The caller releases it.
  HRESULT NextSample(REFERENCE_TIME start, REFERENCE_TIME stop, IMediaSample** sample);
  const uint8_t* InputBuffer() const { return input_; }
  // Puts the offered type on every sample, as some sources do.
  void SetTypeOnEverySample(bool on) { typeOnEverySample_ = on; }

 private:
  CCritSec lock_;
  CMediaType offered_;
  std::vector<uint8_t> frame_;
  const uint8_t* input_ = nullptr;
  bool typeOnEverySample_ = false;
  CBenchSourcePin* pin_;
};

class CBenchSourcePin : public CBaseOutputPin {
 public:
  CBenchSourcePin(CBenchSource* source, CCritSec* lock);
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  // One buffer of the frame's size, 64-byte aligned like the frames the
  // scaler timing uses.
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  IMemAllocator* Allocator() const { return m_pAllocator; }
  IMemInputPin* Downstream() const { return m_pInputPin; }

 private:
  CBenchSource* const source_;
};

}  // namespace corvantis::bench
