// A sink that does at the end of the stream what the platform's renderers
// do: it asks the pin upstream for the stream's stop position (IMediaSeeking,
// which a transform hands on upstream). It asks on a helper thread, with a
// bounded wait, and it waits first until the test lets it go, so a test can
// line up a Stop of the filter upstream beside it.
#pragma once

#include <atomic>
#include <memory>

#include "framework/base_filter.h"
#include "framework/critical_section.h"
#include "framework/input_pin.h"
#include "tests/support/test_thread.h"

namespace corvantis::testing {

class CSeekingSinkPin;

class CSeekingSink : public CBaseFilter {
 public:
  static const CLSID kClassId;

  CSeekingSink();
  ~CSeekingSink() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int index) override;
  CSeekingSinkPin* Pin() const { return pin_; }

  // Set once the end of the stream has come in.
  TestEvent insideEndOfStream;
  // Set by the test to let the end of the stream go on.
  TestEvent proceed;
  // Whether the seeking call returned within the bounded wait, and its result.
  std::atomic<bool> seekingReturned{false};
  std::atomic<HRESULT> seekingResult{E_PENDING};
  // Waits for the helper thread that asked (bounded); true once it is done.
  bool JoinAsker();

 private:
  friend class CSeekingSinkPin;
  CCritSec lock_;
  CSeekingSinkPin* pin_;
  // Left running when it got no answer, so the end of the stream can
  // return and let the filter's locks go.
  std::unique_ptr<TestThread> asker_;
};

class CSeekingSinkPin : public CBaseInputPin {
 public:
  CSeekingSinkPin(CSeekingSink* sink, CCritSec* lock);
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT CheckMediaType(const CMediaType* type) override;

 private:
  CSeekingSink* const sink_;
};

}  // namespace corvantis::testing
