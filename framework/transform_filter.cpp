/*
 * Drives one frame at a time from the input pin to the output pin and brackets that work with the
 * start and stop hooks. Receive takes an output buffer, copies the input's timing and marks onto
 * it, calls the derived Transform and delivers the result. Pause calls StartStreaming before the
 * base class changes state, and Stop undoes this once the frame in progress is done. A dropped
 * frame is remembered in m_bSampleSkipped until the next output sample carries the mark.
 */
#include "framework/transform_filter.h"

#include <new>

#include "framework/transform_input_pin.h"
#include "framework/transform_output_pin.h"

namespace corvantis {

// CBaseFilter is constructed before the member m_csFilter, so its constructor may keep this
// address but must not lock through it.
CTransformFilter::CTransformFilter(const wchar_t* name, IUnknown* outer, REFCLSID clsid)
    : CBaseFilter(name, outer, &m_csFilter, clsid) {}

CTransformFilter::~CTransformFilter() {
  // The output pin asks the input pin for the upstream seeking interfaces.
  delete m_pOutput;
  delete m_pInput;
}

HRESULT STDMETHODCALLTYPE CTransformFilter::Stop() {
  CAutoLock filterLock(&m_csFilter);
  if (m_State == State_Stopped) return S_OK;
  // Release an upstream thread waiting for one of our input buffers first,
  // then wait for the frame in progress before the output buffers go.
  if (m_pInput && m_pInput->IsConnected()) m_pInput->Inactive();
  CAutoLock receiveLock(&m_csReceive);
  if (m_pOutput && m_pOutput->IsConnected()) m_pOutput->Inactive();
  HRESULT hr = S_OK;
  // A filter paused with a pin unconnected never ran StartStreaming, so the flag decides, not the
  // state. If StopStreaming fails, the filter still becomes stopped and the error is returned.
  if (streaming_) {
    hr = StopStreaming();
    streaming_ = false;
  }
  m_State = State_Stopped;
  return hr;
}

HRESULT STDMETHODCALLTYPE CTransformFilter::Pause() {
  CAutoLock filterLock(&m_csFilter);
  // Worked out before the base class changes m_State. Pausing from the running state gives false,
  // so StartStreaming is not repeated.
  const bool starting = m_State == State_Stopped && m_pInput && m_pOutput &&
                        m_pInput->IsConnected() && m_pOutput->IsConnected();
  if (starting) {
    const HRESULT hr = StartStreaming();
    if (FAILED(hr)) return hr;
    streaming_ = true;
  }
  const HRESULT hr = CBaseFilter::Pause();
  // Undoes only what this call started, and returns the error from Pause rather than the result of
  // StopStreaming.
  if (FAILED(hr) && starting) {
    StopStreaming();
    streaming_ = false;
  }
  return hr;
}

int CTransformFilter::GetPinCount() { return 2; }

CBasePin* CTransformFilter::GetPin(int index) {
  CAutoLock lock(&m_csFilter);
  if (!m_pInput && !MakePins()) return nullptr;
  if (index == 0) return m_pInput;
  if (index == 1) return m_pOutput;
  return nullptr;
}

HRESULT CTransformFilter::StartStreaming() { return S_OK; }
HRESULT CTransformFilter::StopStreaming() { return S_OK; }
HRESULT CTransformFilter::AlterQuality(Quality) { return S_FALSE; }
HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION) { return S_OK; }
HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }

HRESULT CTransformFilter::Receive(IMediaSample* sample) {
  const AM_SAMPLE2_PROPERTIES& props = m_pInput->SampleProps();
  // Samples of other streams, such as control data, skip Transform and go downstream as they are.
  if (props.dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(sample);

  IMediaSample* out = nullptr;
  HRESULT hr = InitializeOutputSample(sample, &out);
  if (FAILED(hr)) return hr;
  hr = Transform(sample, out);
  if (hr == S_OK) {
    hr = m_pOutput->Deliver(out);
  } else if (hr == S_FALSE) {
    // The drop is reported as S_OK, because S_FALSE from Receive would tell the upstream filter to
    // stop sending.
    m_bSampleSkipped = true;
    hr = S_OK;
  }
  out->Release();
  return hr;
}

HRESULT CTransformFilter::EndOfStream() { return m_pOutput->DeliverEndOfStream(); }
HRESULT CTransformFilter::BeginFlush() { return m_pOutput->DeliverBeginFlush(); }
HRESULT CTransformFilter::EndFlush() { return m_pOutput->DeliverEndFlush(); }

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return m_pOutput->DeliverNewSegment(start, stop, rate);
}

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* in, IMediaSample** out) {
  *out = nullptr;
  const AM_SAMPLE2_PROPERTIES& props = m_pInput->SampleProps();
  const bool timed = (props.dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
  // A stop time counts only beside a valid start: with AM_SAMPLE_STOPVALID alone, both times are
  // passed as null.
  const bool stopTimed = timed && (props.dwSampleFlags & AM_SAMPLE_STOPVALID) != 0;
  REFERENCE_TIME start = props.tStart;
  REFERENCE_TIME stop = props.tStop;
  DWORD flags = 0;
  if (!(props.dwSampleFlags & AM_SAMPLE_SPLICEPOINT)) flags |= AM_GBF_NOTASYNCPOINT;
  if (m_bSampleSkipped) flags |= AM_GBF_PREVFRAMESKIPPED;

  IMediaSample* sample = nullptr;
  const HRESULT hr = m_pOutput->GetDeliveryBuffer(&sample, timed ? &start : nullptr,
                                                  stopTimed ? &stop : nullptr, flags);
  if (FAILED(hr)) return hr;
  if (!sample) return E_UNEXPECTED;

  // The allocator reuses its samples, so times and marks are written even when absent or false;
  // otherwise those of an earlier frame could remain.
  sample->SetTime(timed ? &start : nullptr, stopTimed ? &stop : nullptr);
  sample->SetSyncPoint((props.dwSampleFlags & AM_SAMPLE_SPLICEPOINT) != 0);
  sample->SetPreroll((props.dwSampleFlags & AM_SAMPLE_PREROLL) != 0);
  // If frame 2 of 3 is dropped, frame 3 is marked discontinuous even when its input is not, and
  // frame 4 follows its own input again.
  sample->SetDiscontinuity((props.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) != 0 || m_bSampleSkipped);
  LONGLONG mediaStart = 0;
  LONGLONG mediaStop = 0;
  if (in->GetMediaTime(&mediaStart, &mediaStop) == S_OK) {
    sample->SetMediaTime(&mediaStart, &mediaStop);
  } else {
    sample->SetMediaTime(nullptr, nullptr);
  }
  // Cleared only once a buffer was obtained, so a failed GetDeliveryBuffer leaves the mark for the
  // next frame.
  m_bSampleSkipped = false;
  *out = sample;
  return S_OK;
}

bool CTransformFilter::MakePins() {
  // The input pin comes first because the output pin's constructor takes it. If either allocation
  // fails, both members end up null and the next GetPin tries again.
  m_pInput = new (std::nothrow) CTransformInputPin(this, &m_csFilter);
  if (m_pInput) m_pOutput = new (std::nothrow) CTransformOutputPin(this, &m_csFilter, m_pInput);
  if (m_pInput && m_pOutput) return true;
  delete m_pInput;
  m_pInput = nullptr;
  return false;
}

}  // namespace corvantis
