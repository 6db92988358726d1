// The host's sink filter: one input pin that takes RGB video of the one
// frame size the output was set to, hands each sample's frame to a consumer
// on the delivering thread, and, when asked, proposes one type (so the host
// can ask for top-down output).
#pragma once
#include <string>

#include "framework/base_filter.h"
#include "framework/critical_section.h"
#include "framework/input_pin.h"
#include "framework/media_type.h"

namespace corvantis::host {

// The frame every sample must hold: packed rows of `width` pixels of
// `bytesPerPixel` bytes, `height` of them.
struct FrameShape {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerPixel = 0;
};

// Receives every frame that reaches the sink, each of the shape the sink
// expects and whole: shape.width x bytesPerPixel x height bytes at `data`.
class FrameConsumer {
 public:
  virtual HRESULT OnFrame(const uint8_t* data, const FrameShape& shape, bool topDown,
                          REFERENCE_TIME start, REFERENCE_TIME stop, bool timed) = 0;

 protected:
  ~FrameConsumer() = default;
};

class CFrameSinkPin;

class CFrameSink : public CBaseFilter {
 public:
  // The consumer must outlive the sink's streaming. Types and samples of any
  // other shape than `expected` are refused.
  CFrameSink(FrameConsumer* consumer, const FrameShape& expected);
  ~CFrameSink() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int index) override;
  CFrameSinkPin* Pin() const { return pin_; }

  // The one type the pin proposes, and then the only orientation it takes:
  // a top-down proposal makes it refuse bottom-up types. Before connecting.
  void Propose(const CMediaType& type);
  const CMediaType& Proposed() const { return proposed_; }
  FrameConsumer* Consumer() const { return consumer_; }
  const FrameShape& Expected() const { return expected_; }

  // Why the sink last refused a type or a sample, in one line; empty when it
  // refused none.
  std::string Refusal() const;
  void SetRefusal(const std::string& text);

 private:
  mutable CCritSec lock_;
  CMediaType proposed_;
  FrameConsumer* const consumer_;
  const FrameShape expected_;
  std::string refusal_;
  CFrameSinkPin* pin_;
};

class CFrameSinkPin : public CBaseInputPin {
 public:
  CFrameSinkPin(CFrameSink* sink, CCritSec* lock);
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;

 private:
  CFrameSink* const sink_;
  // The orientation of the type in effect: the connection's, then that of
  // the last type change a sample brought. Streaming thread.
  bool topDown_ = false;
  int32_t received_ = 0;
};

}  // namespace corvantis::host
