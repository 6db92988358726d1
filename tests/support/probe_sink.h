// A renderer-less sink of our own with one input pin, for the checks that
// the platform's filters cannot show: which types it proposes, what the
// upstream pin tries, which allocator and requirements it sees, and the
// stream-control calls with their arguments.
#pragma once

#include <string>
#include <vector>

#include "framework/base_filter.h"
#include "framework/critical_section.h"
#include "framework/input_pin.h"
#include "framework/media_type.h"

namespace corvantis::testing {

class CProbeSinkPin;

class CProbeSink : public CBaseFilter {
 public:
  static const CLSID kClassId;

  struct Behaviour {
    std::vector<CMediaType> proposed;  // what its pin's EnumMediaTypes offers
    std::vector<CMediaType> accepted;  // what CheckMediaType takes (all if empty)
    bool hasRequirements = false;      // GetAllocatorRequirements answers these
    ALLOCATOR_PROPERTIES requirements = {};
    bool refuseGetAllocator = false;   // GetAllocator fails with E_NOTIMPL
    bool receiveNeverBlocks = false;   // ReceiveCanBlock answers S_FALSE
  };

  CProbeSink();
  ~CProbeSink() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int index) override;
  CProbeSinkPin* Pin() const { return pin_; }

  void SetBehaviour(const Behaviour& behaviour);
  Behaviour CurrentBehaviour();

  // "CheckMediaType", "Receive", "EndOfStream", "BeginFlush", "EndFlush",
  // "NewSegment <start> <stop> <rate>", in order.
  std::vector<std::string> Calls();
  std::vector<CMediaType> CheckedTypes();
  void Record(const std::string& call, const CMediaType* checked = nullptr);

 private:
  CCritSec lock_;
  CProbeSinkPin* pin_;
  CCritSec recordLock_;
  Behaviour behaviour_;
  std::vector<std::string> calls_;
  std::vector<CMediaType> checked_;
};

class CProbeSinkPin : public CBaseInputPin {
 public:
  CProbeSinkPin(CProbeSink* sink, CCritSec* lock);

  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
  HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;

 private:
  CProbeSink* const sink_;
};

}  // namespace corvantis::testing
