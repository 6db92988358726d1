/*
 * Runs the sending half of a connection: it settles which allocator both pins use, then passes
 * samples and stream events downstream. CompleteConnect stores the allocator and the peer's
 * IMemInputPin, and Active must commit the allocator before GetDeliveryBuffer can supply buffers.
 * Samples travel through IMemInputPin, while end of stream, flushes and segments go through the
 * connected IPin. ReleaseTransport gives both pointers up at disconnect and destruction.
 */
#include "framework/output_pin.h"

#include <new>

#include "framework/com_ptr.h"
#include "framework/mem_allocator.h"

namespace corvantis {

CBaseOutputPin::CBaseOutputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock,
                               const wchar_t* name, const wchar_t* id)
    : CBasePin(objectName, filter, lock, name, id, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() { ReleaseTransport(); }

HRESULT STDMETHODCALLTYPE CBaseOutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) {
  return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }
HRESULT STDMETHODCALLTYPE CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }
HRESULT STDMETHODCALLTYPE CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }

// Local ComPtrs hold both interfaces until the negotiation has succeeded, so a failure leaves the
// members as they were and releases the new references.
HRESULT CBaseOutputPin::CompleteConnect(IPin* receivePin) {
  ComPtr<IMemInputPin> input;
  if (FAILED(receivePin->QueryInterface(IID_IMemInputPin, input.put_void()))) {
    return VFW_E_NO_TRANSPORT;
  }
  ComPtr<IMemAllocator> allocator;
  const HRESULT hr = DecideAllocator(input.get(), allocator.put());
  if (FAILED(hr)) return hr;
  // Drops what an earlier connection may have left; detach then moves each counted reference into
  // its member without another AddRef.
  ReleaseTransport();
  m_pInputPin = input.detach();
  m_pAllocator = allocator.detach();
  return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
  ReleaseTransport();
  return S_OK;
}

HRESULT CBaseOutputPin::Active() {
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  // Without an allocator there is nothing to decommit, so this succeeds where Active would fail.
  return m_pAllocator ? m_pAllocator->Decommit() : S_OK;
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  *allocator = nullptr;
  ALLOCATOR_PROPERTIES request = {};
  // A failed call may have filled part of the structure, so it is cleared again. A cbAlign of 0
  // then becomes 1, while 16 would stay 16.
  if (FAILED(pin->GetAllocatorRequirements(&request))) request = ALLOCATOR_PROPERTIES{};
  if (request.cbAlign == 0) request.cbAlign = 1;
  // DecideBufferSize can alter the request it is given, so the second attempt starts again from
  // this copy.
  const ALLOCATOR_PROPERTIES downstreamRequest = request;

  ComPtr<IMemAllocator> candidate;
  HRESULT hr = pin->GetAllocator(candidate.put());
  if (SUCCEEDED(hr) && candidate) {
    hr = DecideBufferSize(candidate.get(), &request);
    // FALSE tells the downstream pin that the samples are not read-only.
    if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(candidate.get(), FALSE);
    if (SUCCEEDED(hr)) {
      *allocator = candidate.detach();
      return S_OK;
    }
  }

  candidate.reset();
  hr = InitAllocator(candidate.put());
  if (FAILED(hr)) return hr;
  request = downstreamRequest;
  hr = DecideBufferSize(candidate.get(), &request);
  if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(candidate.get(), FALSE);
  if (FAILED(hr)) return hr;
  *allocator = candidate.detach();
  return S_OK;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator) {
  CMemAllocator* created = new (std::nothrow) CMemAllocator();
  if (!created) return E_OUTOFMEMORY;
  // This reference passes to the caller, who must release it.
  created->AddRef();
  *allocator = created;
  return S_OK;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                          REFERENCE_TIME* stop, DWORD flags) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
  if (!m_pInputPin) return VFW_E_NOT_CONNECTED;
  return m_pInputPin->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->NewSegment(start, stop, rate);
}

void CBaseOutputPin::ReleaseTransport() {
  // Decommit comes before Release because the downstream pin may hold its own reference: releasing
  // ours alone could leave the memory committed and threads waiting in GetBuffer. Nulling the
  // pointers lets a second call do nothing.
  if (m_pAllocator) {
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  if (m_pInputPin) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
}

}  // namespace corvantis
