// The host's source filter: one output pin offering one uncompressed RGB
// video type. It has no thread of its own; the host's thread pushes each
// frame with PushFrame, which returns once the frame has gone downstream.
#pragma once
#include "framework/base_filter.h"
#include "framework/critical_section.h"
#include "framework/media_type.h"
#include "framework/output_pin.h"

namespace corvantis::host {

class CPushSourcePin;

// Writes one frame straight into a sample's buffer, so a frame read from a
// file or a pipe is copied once, into the sample, and no more.
class FrameFiller {
 public:
  // `bytes` is the frame's size in the buffer. False stops the stream.
  virtual bool Fill(uint8_t* buffer, int32_t bytes) = 0;

 protected:
  ~FrameFiller() = default;
};

class CPushSource : public CBaseFilter {
 public:
  // Frames of `width` x `height`, 3 or 4 bytes per pixel, bottom-up with
  // 4-byte aligned rows.
  CPushSource(int32_t width, int32_t height, int32_t bytesPerPixel,
              REFERENCE_TIME frameDuration);
  ~CPushSource() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int index) override;
  CPushSourcePin* Pin() const { return pin_; }
  const CMediaType& OfferedType() const { return offered_; }
  int32_t FrameBytes() const { return frameBytes_; }

  // Copies one frame into a sample with the given times and delivers it.
  HRESULT PushFrame(const uint8_t* pixels, int32_t bytes, REFERENCE_TIME start,
                    REFERENCE_TIME stop);
  // Has `filler` write a frame into a sample, then delivers it. S_FALSE when
  // the filler stopped.
  HRESULT PushFrame(FrameFiller& filler, REFERENCE_TIME start, REFERENCE_TIME stop);
  HRESULT PushEndOfStream();

 private:
  CCritSec lock_;
  CMediaType offered_;
  int32_t frameBytes_ = 0;
  CPushSourcePin* pin_;
};

class CPushSourcePin : public CBaseOutputPin {
 public:
  CPushSourcePin(CPushSource* source, CCritSec* lock);
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

 private:
  CPushSource* const source_;
};

// A VIDEOINFOHEADER type for RGB frames: bottom-up when height > 0.
CMediaType MakeRgbVideoType(int32_t width, int32_t height, int32_t bytesPerPixel,
                            REFERENCE_TIME frameDuration);

}  // namespace corvantis::host
