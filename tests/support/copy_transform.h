// A trivial transform of our own that stands in for a real filter in the
// framework's graph tests: it accepts RGB24/RGB32 VIDEOINFOHEADER input,
// offers the input type on its output, and copies every frame. It records
// the overrides the framework calls, in order, and can be told to refuse
// types, fail buffer negotiation or hold a frame in Transform.
#pragma once

#include <string>
#include <vector>

#include "framework/critical_section.h"
#include "framework/media_type.h"
#include "framework/transform_filter.h"

namespace corvantis::testing {

class CCopyTransform : public CTransformFilter {
 public:
  static const CLSID kClassId;

  struct Behaviour {
    GUID refusedInputSubtype = GUID_NULL;   // CheckInputType refuses it
    GUID refusedOutputSubtype = GUID_NULL;  // CheckTransform refuses it
    int failingBufferDecisions = 0;         // the first N DecideBufferSize fail
    LONG bufferCount = 1;
  };

  struct BufferDecision {
    IMemAllocator* allocator;  // not counted: compare only
    ALLOCATOR_PROPERTIES request;
    HRESULT result;
  };

  explicit CCopyTransform(IUnknown* outer = nullptr);

  HRESULT STDMETHODCALLTYPE Stop() override;

  HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
  HRESULT CheckInputType(const CMediaType* type) override;
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT AlterQuality(Quality quality) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
  HRESULT CheckConnect(PIN_DIRECTION direction, IPin* pin) override;
  HRESULT BreakConnect(PIN_DIRECTION direction) override;
  HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* receivePin) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  void SetBehaviour(const Behaviour& behaviour);
  // Transform call number `frame` (from 0) signals `entered` and then waits
  // for `release` (at most kDeadlockTimeoutMs).
  void HoldFrame(int frame, HANDLE entered, HANDLE release);
  // Stop signals `entered` before it does anything else.
  void SignalStop(HANDLE entered);

  // What happened so far; each entry names one override call, e.g.
  // "CheckInputType", "GetMediaType 0", "CompleteConnect out".
  std::vector<std::string> Calls();
  void ClearCalls();
  std::vector<CMediaType> CheckedOutputTypes();
  std::vector<BufferDecision> BufferDecisions();
  LONG TransformCount();

 private:
  void Record(const std::string& call);

  CCritSec recordLock_;  // taken last, and only around the records
  Behaviour behaviour_;
  std::vector<std::string> calls_;
  std::vector<CMediaType> checkedOutputs_;
  std::vector<BufferDecision> decisions_;
  LONG transforms_ = 0;
  int heldFrame_ = -1;
  HANDLE heldEntered_ = nullptr;
  HANDLE heldRelease_ = nullptr;
  HANDLE stopEntered_ = nullptr;
};

}  // namespace corvantis::testing
