/*
 * Makes and breaks connections between two pins and answers queries about them. Connect checks the
 * directions, then AgreeMediaType either takes a complete type as it is or has TryMediaTypes go
 * through proposed ones, and AttemptConnection offers each candidate to the peer through its
 * ReceiveConnection. On success each side holds a counted peer in m_Connected and the agreed type
 * in m_mt, and DropConnection clears the two together. Connecting and disconnecting take the
 * filter lock and need a stopped filter. The virtual hooks run in the order CheckConnect,
 * CheckMediaType, SetMediaType, CompleteConnect, with BreakConnect for the undoing.
 */
#include "framework/base_pin.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "framework/base_filter.h"
#include "framework/com_ptr.h"
#include "framework/enum_media_types.h"
#include "framework/wide_text.h"

namespace corvantis {

CBasePin::CBasePin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock,
                   const wchar_t* name, const wchar_t* id, PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr),
      m_pFilter(filter),
      m_pLock(lock),
      name_(name),
      id_(id),
      direction_(direction) {}

CBasePin::~CBasePin() {
  // A filter is destroyed only when no connected pin holds it, so this is a
  // pin that was never disconnected by a graph: let go of the peer anyway.
  if (m_Connected) m_Connected->Release();
}

HRESULT STDMETHODCALLTYPE CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
  if (riid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingAddRef() {
  return static_cast<IBaseFilter*>(m_pFilter)->AddRef();
}

// The pin has no count of its own, so the last Release made through a pin can destroy the filter
// and this pin with it.
ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingRelease() {
  return static_cast<IBaseFilter*>(m_pFilter)->Release();
}

HRESULT STDMETHODCALLTYPE CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  CAutoLock lock(m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  if (!receivePin) return E_POINTER;
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  CMediaType pattern;
  if (type && FAILED(pattern.Set(*type))) return E_OUTOFMEMORY;

  HRESULT hr = CheckConnect(receivePin);
  if (SUCCEEDED(hr)) hr = AgreeMediaType(receivePin, pattern);
  // Runs even when CheckConnect itself refused, so an override of BreakConnect must cope with a
  // connection that was only partly set up.
  if (FAILED(hr)) BreakConnect();
  return hr;
}

HRESULT STDMETHODCALLTYPE CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  CAutoLock lock(m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  if (!connector || !type) return E_POINTER;
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  CMediaType offered;
  if (FAILED(offered.Set(*type))) return E_OUTOFMEMORY;

  HRESULT hr = CheckConnect(connector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  // S_FALSE is a refusal too, hence the comparison with S_OK. No peer is recorded yet, so
  // BreakConnect alone undoes the attempt.
  if (CheckMediaType(&offered) != S_OK) {
    BreakConnect();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // The peer is recorded before the two hooks below, so their overrides can already use
  // GetConnected.
  m_Connected = connector;
  m_Connected->AddRef();
  hr = SetMediaType(&offered);
  if (SUCCEEDED(hr)) hr = CompleteConnect(connector);
  if (FAILED(hr)) {
    DropConnection();
    BreakConnect();
    return hr;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::Disconnect() {
  CAutoLock lock(m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  // A success code: disconnecting a pin that has no peer does nothing. Only this side is undone in
  // any case; the peer needs its own Disconnect.
  if (!m_Connected) return S_FALSE;
  // BreakConnect goes first so that an override can still read the peer and the agreed type. When
  // a connection attempt fails, both are already cleared by the time it runs.
  BreakConnect();
  DropConnection();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  // Under the lock the peer cannot be dropped between copying the pointer and counting it.
  CAutoLock lock(m_pLock);
  *pin = m_Connected;
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  m_Connected->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!m_Connected) {
    // The empty type, so that a caller's FreeMediaType is harmless.
    const CMediaType empty;
    *type = empty;
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(type, &m_mt);
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = m_pFilter;
  // The reference belongs to the caller, who must release info->pFilter.
  static_cast<IBaseFilter*>(m_pFilter)->AddRef();
  info->dir = direction_;
  // The capacity is in characters, not bytes: achName takes 256 bytes, and 256 / 2 gives 128.
  CopyTruncated(info->achName, sizeof(info->achName) / sizeof(info->achName[0]), name_);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryDirection(PIN_DIRECTION* direction) {
  if (!direction) return E_POINTER;
  *direction = direction_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  // One character more for the terminator: an id of two letters needs (2 + 1) * 2 = 6 bytes. The
  // caller frees the block with CoTaskMemFree.
  const size_t bytes = (std::wcslen(id_) + 1) * sizeof(wchar_t);
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*id) return E_OUTOFMEMORY;
  std::memcpy(*id, id_, bytes);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  CMediaType offered;
  if (FAILED(offered.Set(*type))) return E_OUTOFMEMORY;
  // Errors from CheckMediaType also become S_FALSE, so the caller sees a plain yes or no.
  return CheckMediaType(&offered) == S_OK ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  *types = nullptr;
  CEnumMediaTypes* enumerator = new (std::nothrow) CEnumMediaTypes(this);
  if (!enumerator) return E_OUTOFMEMORY;
  // A new enumerator starts with a count of 0; this is the caller's reference.
  enumerator->AddRef();
  *types = enumerator;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  m_tStart = start;
  m_tStop = stop;
  m_dRate = rate;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CBasePin::SetSink(IQualityControl* sink) {
  CAutoLock lock(m_pLock);
  m_pQSink = sink;
  return S_OK;
}

// Fills m_mt, which ConnectionMediaType reports, so an override must call this or set m_mt itself.
HRESULT CBasePin::SetMediaType(const CMediaType* type) { return m_mt.Set(*type); }

HRESULT CBasePin::CheckConnect(IPin* pin) {
  PIN_DIRECTION other;
  const HRESULT hr = pin->QueryDirection(&other);
  if (FAILED(hr)) return hr;
  return other == direction_ ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }

HRESULT CBasePin::BreakConnect() { return S_OK; }

HRESULT CBasePin::GetMediaType(int position, CMediaType*) {
  // VFW_S_NO_MORE_ITEMS is a success code, so callers must compare with S_OK; a SUCCEEDED test
  // would never see the end of the list.
  return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

int CBasePin::GetMediaTypeVersion() {
  // An atomic read: 0 is stored only where 0 already stands, so the value never changes.
  return static_cast<int>(InterlockedCompareExchange(&typeVersion_, 0, 0));
}

void CBasePin::IncrementTypeVersion() { InterlockedIncrement(&typeVersion_); }

HRESULT CBasePin::Active() { return S_OK; }
HRESULT CBasePin::Inactive() { return S_OK; }
HRESULT CBasePin::Run(REFERENCE_TIME) { return S_OK; }

bool CBasePin::IsStopped() const { return m_pFilter->IsStopped(); }

HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType& pattern) {
  bool typeAgreed = false;
  // A complete type gets exactly one attempt, and its result is returned as it is; nothing is
  // enumerated.
  if (!pattern.IsPartiallySpecified()) return AttemptConnection(receivePin, pattern, &typeAgreed);
  // The other pin's types first, then our own.
  HRESULT laterFailure = VFW_E_NO_ACCEPTABLE_TYPES;
  IPin* const proposers[] = {receivePin, this};
  for (IPin* proposer : proposers) {
    ComPtr<IEnumMediaTypes> types;
    // A pin that cannot enumerate its types is passed over, leaving the other one's proposals to
    // be tried.
    if (FAILED(proposer->EnumMediaTypes(types.put())) || !types) continue;
    if (TryMediaTypes(receivePin, pattern, types.get(), &laterFailure) == S_OK) return S_OK;
  }
  return laterFailure;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType& pattern,
                                IEnumMediaTypes* types, HRESULT* laterFailure) {
  for (;;) {
    AM_MEDIA_TYPE* next = nullptr;
    ULONG fetched = 0;
    // Any result but S_OK ends this list, including VFW_E_ENUM_OUT_OF_SYNC when the types change
    // midway.
    if (types->Next(1, &next, &fetched) != S_OK || fetched != 1 || !next) return S_FALSE;
    CMediaType candidate;
    const HRESULT copied = candidate.Set(*next);
    // Freed right after copying, so none of the exits below has to do it.
    DeleteMediaType(next);
    if (FAILED(copied) || !candidate.MatchesPartial(pattern)) continue;
    bool typeAgreed = false;
    const HRESULT hr = AttemptConnection(receivePin, candidate, &typeAgreed);
    if (hr == S_OK) return S_OK;
    // A failure after both pins agreed says more than "no type".
    if (typeAgreed) *laterFailure = hr;
  }
}

// One candidate type. A failure undoes only what this attempt set up: the
// peer and the type (CompleteConnect cleans up after itself); Connect calls
// BreakConnect once when no attempt succeeds.
HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType& type, bool* typeAgreed) {
  *typeAgreed = false;
  HRESULT hr = CheckMediaType(&type);
  // S_FALSE must become a failure here: Connect tests with SUCCEEDED and would otherwise report a
  // connection that was never made.
  if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
  m_Connected = receivePin;
  m_Connected->AddRef();
  hr = SetMediaType(&type);
  if (SUCCEEDED(hr)) {
    hr = receivePin->ReceiveConnection(this, &type);
    if (SUCCEEDED(hr)) {
      *typeAgreed = true;
      hr = CompleteConnect(receivePin);
      if (SUCCEEDED(hr)) return S_OK;
      // Needed only at this point, where the peer has finished its side and still counts this pin.
      // A ReceiveConnection that fails is expected to have undone itself.
      receivePin->Disconnect();
    }
  }
  // Leaves the pin empty for the next candidate; without it the next attempt would overwrite
  // m_Connected and lose a reference.
  DropConnection();
  return hr;
}

void CBasePin::DropConnection() {
  if (m_Connected) {
    IPin* peer = m_Connected;
    // Cleared before the Release, so that code run by the release finds no pointer to a peer that
    // may be gone. The type is reset even when there was no peer.
    m_Connected = nullptr;
    peer->Release();
  }
  m_mt.InitMediaType();
}

}  // namespace corvantis
