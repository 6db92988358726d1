/*
 * A sink whose input pin, at the end of the stream, signals the test, waits for its go-ahead and
 * then has a helper thread ask the upstream pin for the stop position. The test waits on
 * insideEndOfStream, sets proceed, and can rely on seekingResult only once JoinAsker has returned
 * true.
 */
#include "tests/hardening/soak/seeking_sink.h"

#include <new>

#include "framework/com_ptr.h"

namespace corvantis::testing {

const CLSID CSeekingSink::kClassId = {
    0x3c9e51a7, 0x6d20, 0x4b8f, {0x9a, 0x14, 0x5e, 0x27, 0xc0, 0x8b, 0x41, 0xd6}};

CSeekingSink::CSeekingSink()
    : CBaseFilter(L"CSeekingSink", nullptr, &lock_, kClassId),
      pin_(new (std::nothrow) CSeekingSinkPin(this, &lock_)) {}

CSeekingSink::~CSeekingSink() { delete pin_; }

bool CSeekingSink::JoinAsker() { return !asker_ || asker_->Join(); }

CBasePin* CSeekingSink::GetPin(int index) { return index == 0 ? pin_ : nullptr; }

CSeekingSinkPin::CSeekingSinkPin(CSeekingSink* sink, CCritSec* lock)
    : CBaseInputPin(L"CSeekingSinkPin", sink, lock, L"Seeking", L"In"), sink_(sink) {}

HRESULT CSeekingSinkPin::CheckMediaType(const CMediaType*) { return S_OK; }

HRESULT STDMETHODCALLTYPE CSeekingSinkPin::EndOfStream() {
  sink_->insideEndOfStream.Set();
  sink_->proceed.Wait();
  IPin* upstream = GetConnected();
  ComPtr<IMediaSeeking> seeking;
  if (!upstream || FAILED(upstream->QueryInterface(IID_IMediaSeeking, seeking.put_void()))) {
    return S_OK;
  }
  CSeekingSink* const sink = sink_;
  // The helper captures copies, not references to this call's locals, because it may still be
  // running when the bounded Join below gives up.
  sink->asker_ = std::make_unique<TestThread>([sink, seeking] {
    LONGLONG stop = 0;
    sink->seekingResult = seeking->GetStopPosition(&stop);
  });
  sink->seekingReturned = sink->asker_->Join();
  return S_OK;
}

}  // namespace corvantis::testing
