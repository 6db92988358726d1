// A sink of our own whose input pin hands out a guarded allocator, so the
// filter upstream of it writes every output frame into a guarded buffer. It
// records what each received sample held and whether its buffer was one of
// the allocator's, with the guard right beside it.
#pragma once

#include <vector>

#include "framework/base_filter.h"
#include "framework/critical_section.h"
#include "framework/input_pin.h"
#include "tests/hardening/guarded/guarded_allocator.h"

namespace corvantis::testing {

struct ReceivedSample {
  std::vector<BYTE> bytes;
  bool fromGuardedAllocator;  // the allocator's ReleaseBuffer knew it
  bool guardBeside;           // the page past its end (or before its start) faults
  LONG size;
};

class CGuardedSinkPin;

class CGuardedSink : public CBaseFilter {
 public:
  static const CLSID kClassId;
  explicit CGuardedSink(GuardedAllocator* allocator);
  ~CGuardedSink() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int index) override;
  CGuardedSinkPin* Pin() const { return pin_; }
  GuardedAllocator* Allocator() const { return allocator_; }

  std::vector<ReceivedSample> Received();
  void Record(ReceivedSample sample);

 private:
  CCritSec lock_;
  GuardedAllocator* const allocator_;  // counted
  CGuardedSinkPin* pin_;
  CCritSec recordLock_;
  std::vector<ReceivedSample> received_;
};

class CGuardedSinkPin : public CBaseInputPin {
 public:
  CGuardedSinkPin(CGuardedSink* sink, CCritSec* lock);

  HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
  HRESULT CheckMediaType(const CMediaType* type) override;

 private:
  CGuardedSink* const sink_;
};

}  // namespace corvantis::testing
