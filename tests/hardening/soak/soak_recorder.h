// The Sample Grabber's callback for the soak: keeps each grabbed frame
// with the number of the last change begun at its delivery, until the
// pushing thread takes it. Never blocks beyond a short copy.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <atomic>
#include <vector>

#include "framework/critical_section.h"
#include "framework/platform.h"
#include "tests/hardening/soak/change_log.h"

#include <qedit.h>

namespace corvantis::testing {

struct DeliveredFrame {
  HRESULT timeResult;
  REFERENCE_TIME start;
  REFERENCE_TIME stop;
  bool syncPoint;
  bool discontinuity;
  LONG size;                // GetSize of the sample
  std::vector<BYTE> bytes;  // its actual data
  int64_t lastChangeBegun;
};

class SoakRecorder final : public ISampleGrabberCB {
 public:
  explicit SoakRecorder(const ChangeLog& log) : log_(log) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  // Owned by the soak; the count only keeps the grabber honest.
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE SampleCB(double time, IMediaSample* sample) override;
  HRESULT STDMETHODCALLTYPE BufferCB(double time, BYTE* buffer, LONG length) override;

  // The frames grabbed since the last call.
  std::vector<DeliveredFrame> Take();
  // Frames grabbed in all.
  LONG Count() const { return count_.load(); }

 private:
  const ChangeLog& log_;
  std::atomic<LONG> refCount_{0};
  std::atomic<LONG> count_{0};
  CCritSec lock_;
  std::vector<DeliveredFrame> frames_;
};

}  // namespace corvantis::testing
