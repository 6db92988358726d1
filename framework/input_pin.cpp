#include "framework/input_pin.h"

#include <new>

#include "framework/base_filter.h"
#include "framework/com_ptr.h"
#include "framework/mem_allocator.h"

namespace corvantis {

CBaseInputPin::CBaseInputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock,
                             const wchar_t* name, const wchar_t* id)
    : CBasePin(objectName, filter, lock, name, id, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
  DropOwnedSampleType();
  if (m_pAllocator) m_pAllocator->Release();
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::Connect(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

HRESULT STDMETHODCALLTYPE CBaseInputPin::BeginFlush() {
  m_bFlushing = true;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::EndFlush() {
  m_bFlushing = false;
  m_bRunTimeError = false;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  *allocator = nullptr;
  CAutoLock lock(m_pLock);
  if (!m_pAllocator) {
    CMemAllocator* created = new (std::nothrow) CMemAllocator();
    if (!created) return E_OUTOFMEMORY;
    created->AddRef();
    m_pAllocator = created;
  }
  m_pAllocator->AddRef();
  *allocator = m_pAllocator;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  if (!allocator) return E_POINTER;
  CAutoLock lock(m_pLock);
  allocator->AddRef();
  if (m_pAllocator) m_pAllocator->Release();
  m_pAllocator = allocator;
  m_bReadOnly = readOnly != FALSE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::Receive(IMediaSample* sample) {
  const HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  if (!sample) return E_POINTER;
  return AcceptSample(sample);
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::ReceiveMultiple(IMediaSample** samples, long count,
                                                         long* processed) {
  if (!samples || !processed) return E_POINTER;
  *processed = 0;
  HRESULT hr = S_OK;
  for (long i = 0; i < count; ++i) {
    hr = Receive(samples[i]);
    if (hr != S_OK) break;
    ++*processed;
  }
  return hr;
}

// A filter passes what it receives on through its output pins, so a Receive
// blocks where a downstream input pin would: S_OK as soon as one connected
// downstream pin may block (or cannot be asked), S_FALSE when none can. A
// filter without output pins ends the stream itself and may block.
HRESULT STDMETHODCALLTYPE CBaseInputPin::ReceiveCanBlock() {
  int outputs = 0;
  const int count = m_pFilter->GetPinCount();
  for (int i = 0; i < count; ++i) {
    CBasePin* pin = m_pFilter->GetPin(i);
    if (!pin || pin->Direction() != PINDIR_OUTPUT) continue;
    ++outputs;
    // A counted copy under the filter lock, so a disconnection on another
    // thread cannot release the peer while it is asked.
    ComPtr<IPin> peer;
    {
      CAutoLock lock(m_pLock);
      peer = ComPtr<IPin>(pin->GetConnected());
    }
    if (!peer) continue;
    ComPtr<IMemInputPin> downstream;
    if (FAILED(peer->QueryInterface(IID_IMemInputPin, downstream.put_void()))) return S_OK;
    if (downstream->ReceiveCanBlock() != S_FALSE) return S_OK;
  }
  return outputs == 0 ? S_OK : S_FALSE;
}

HRESULT CBaseInputPin::BreakConnect() {
  streamType_.InitMediaType();
  streamTypeKnown_ = true;
  if (m_pAllocator) {
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  m_bRunTimeError = false;
  m_bFlushing = false;
  return m_pAllocator ? m_pAllocator->Decommit() : S_OK;
}

HRESULT CBaseInputPin::CheckStreaming() {
  if (IsStopped()) return VFW_E_WRONG_STATE;
  if (m_bFlushing) return S_FALSE;
  if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

HRESULT CBaseInputPin::AcceptSample(IMediaSample* sample) {
  ReadSampleProperties(sample);
  if (!(m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED)) return S_OK;
  const AM_MEDIA_TYPE* type = m_SampleProps.pMediaType;
  // Some sources put their type on every sample: testing it again would
  // copy it and have the filter take it anew, for each frame.
  const CMediaType& current = streamType_.IsValid() ? streamType_ : m_mt;
  if (type && streamTypeKnown_ && IsIdenticalMediaType(*type, current)) return S_OK;
  CMediaType offered;
  if (type && SUCCEEDED(offered.Set(*type)) && CheckMediaType(&offered) == S_OK) {
    // Kept without a second copy; the one of a type whose block could not be
    // copied only makes the next sample's type be tested again.
    streamType_.Swap(offered);
    streamTypeKnown_ = true;
    return S_OK;
  }
  // The filter may have taken the type before refusing it (a transform
  // checks its input first, then the pair with its output): whatever type
  // the next sample brings is tested.
  streamTypeKnown_ = false;
  // A type we cannot take ends the stream; later samples are refused until
  // a flush or a stop.
  EndOfStream();
  m_bRunTimeError = true;
  m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
  return VFW_E_INVALIDMEDIATYPE;
}

void CBaseInputPin::ReadSampleProperties(IMediaSample* sample) {
  DropOwnedSampleType();
  ComPtr<IMediaSample2> sample2;
  if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, sample2.put_void())) &&
      SUCCEEDED(sample2->GetProperties(sizeof(m_SampleProps), reinterpret_cast<BYTE*>(&m_SampleProps)))) {
    return;
  }
  // A sample with IMediaSample only: the same properties one by one.
  AM_SAMPLE2_PROPERTIES props = {};
  props.cbData = sizeof(props);
  props.dwStreamId = AM_STREAM_MEDIA;
  const HRESULT timed = sample->GetTime(&props.tStart, &props.tStop);
  if (SUCCEEDED(timed)) {
    props.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
    if (timed == S_OK) props.dwSampleFlags |= AM_SAMPLE_STOPVALID;
  }
  if (sample->IsSyncPoint() == S_OK) props.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
  if (sample->IsPreroll() == S_OK) props.dwSampleFlags |= AM_SAMPLE_PREROLL;
  if (sample->IsDiscontinuity() == S_OK) props.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
  AM_MEDIA_TYPE* type = nullptr;
  if (sample->GetMediaType(&type) == S_OK && type) {
    props.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
    props.pMediaType = type;
    ownedSampleType_ = type;
  }
  props.lActual = sample->GetActualDataLength();
  sample->GetPointer(&props.pbBuffer);
  props.cbBuffer = sample->GetSize();
  m_SampleProps = props;
}

void CBaseInputPin::DropOwnedSampleType() {
  DeleteMediaType(ownedSampleType_);
  ownedSampleType_ = nullptr;
}

}  // namespace corvantis
