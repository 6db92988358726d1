// The host's sink filter: one input pin that takes RGB video, hands each
// sample's frame to a consumer on the delivering thread, and, when asked,
// proposes one type (so the host can ask for top-down output).
#pragma once
#include "framework/base_filter.h"
#include "framework/critical_section.h"
#include "framework/input_pin.h"
#include "framework/media_type.h"

namespace corvantis::host {

// Receives every frame that reaches the sink. `rowBytes` is the packed row
// size of the connection type, `height` its rows, `topDown` its orientation.
class FrameConsumer {
 public:
  virtual HRESULT OnFrame(const uint8_t* data, int32_t rowBytes, int32_t height,
                          bool topDown, REFERENCE_TIME start, REFERENCE_TIME stop,
                          bool timed) = 0;

 protected:
  ~FrameConsumer() = default;
};

class CFrameSinkPin;

class CFrameSink : public CBaseFilter {
 public:
  // The consumer must outlive the sink's streaming.
  explicit CFrameSink(FrameConsumer* consumer);
  ~CFrameSink() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int index) override;
  CFrameSinkPin* Pin() const { return pin_; }

  // The one type the pin proposes, and then the only orientation it takes:
  // a top-down proposal makes it refuse bottom-up types. Before connecting.
  void Propose(const CMediaType& type);
  const CMediaType& Proposed() const { return proposed_; }
  FrameConsumer* Consumer() const { return consumer_; }

 private:
  CCritSec lock_;
  CMediaType proposed_;
  FrameConsumer* const consumer_;
  CFrameSinkPin* pin_;
};

class CFrameSinkPin : public CBaseInputPin {
 public:
  CFrameSinkPin(CFrameSink* sink, CCritSec* lock);
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;

 private:
  CFrameSink* const sink_;
};

}  // namespace corvantis::host
