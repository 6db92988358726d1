/*
 * Copies each sample the grabber reports into a list that another thread empties with Take. The
 * number of the last change begun is read before anything else and travels with the frame, so the
 * frame can later be compared with the states that were possible.
 */
#include "tests/hardening/soak/soak_recorder.h"

#include <utility>

namespace corvantis::testing {

HRESULT STDMETHODCALLTYPE SoakRecorder::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
    *ppv = static_cast<ISampleGrabberCB*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE SoakRecorder::AddRef() { return static_cast<ULONG>(++refCount_); }
ULONG STDMETHODCALLTYPE SoakRecorder::Release() { return static_cast<ULONG>(--refCount_); }

HRESULT STDMETHODCALLTYPE SoakRecorder::SampleCB(double, IMediaSample* sample) {
  // First, so that any change that could have reached this frame counts.
  const int64_t begun = log_.Begun();
  DeliveredFrame frame{};
  frame.lastChangeBegun = begun;
  frame.timeResult = sample->GetTime(&frame.start, &frame.stop);
  frame.syncPoint = sample->IsSyncPoint() == S_OK;
  frame.discontinuity = sample->IsDiscontinuity() == S_OK;
  frame.size = sample->GetSize();
  BYTE* data = nullptr;
  // A sample without readable data is still recorded, with empty bytes, so it counts as a
  // delivered frame.
  if (SUCCEEDED(sample->GetPointer(&data)) && data) {
    const LONG length = sample->GetActualDataLength();
    if (length > 0) frame.bytes.assign(data, data + length);
  }
  {
    CAutoLock lock(&lock_);
    frames_.push_back(std::move(frame));
  }
  // Raised after the frame is in the list, so whoever sees the new count can already take the
  // frame.
  ++count_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE SoakRecorder::BufferCB(double, BYTE*, LONG) { return S_OK; }

std::vector<DeliveredFrame> SoakRecorder::Take() {
  CAutoLock lock(&lock_);
  std::vector<DeliveredFrame> taken;
  taken.swap(frames_);
  return taken;
}

}  // namespace corvantis::testing
