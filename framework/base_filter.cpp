/*
 * Carries the general part of a filter: stopped, paused and running state, the clock, the link to
 * the graph, pin lookup and registration with the filter mapper. State changes run under m_pLock
 * and are passed on to the connected pins, found through GetPinCount and GetPin. The clock pointer
 * has its own lock, which lets StreamTime read it while a state change holds the filter lock.
 */
#include "framework/base_filter.h"

#include <cwchar>
#include <new>

#include "framework/base_pin.h"
#include "framework/com_ptr.h"
#include "framework/enum_pins.h"
#include "framework/wide_text.h"

namespace corvantis {

namespace {

// The filter mapper reports a registration that is not there this way.
constexpr HRESULT kNotRegistered = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// A copy of `text` on the heap, or null for null text or lack of memory.
wchar_t* CopyName(const wchar_t* text) {
  if (!text) return nullptr;
  const size_t length = std::wcslen(text);
  // One more than the length, so that the terminator is copied too.
  wchar_t* copy = new (std::nothrow) wchar_t[length + 1];
  if (copy) std::wmemcpy(copy, text, length + 1);
  return copy;
}

}  // namespace

CBaseFilter::CBaseFilter(const wchar_t* name, IUnknown* outer, CCritSec* lock, REFCLSID clsid)
    : CUnknown(name, outer), m_pLock(lock), m_State(State_Stopped), m_clsid(clsid) {}

CBaseFilter::~CBaseFilter() {
  delete[] m_pName;
  // The clock is released because SetSyncSource took a reference; the graph and sink pointers
  // carry none.
  if (m_pClock) m_pClock->Release();
}

HRESULT STDMETHODCALLTYPE CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // These three form a single inheritance chain, so one IBaseFilter pointer serves them all.
  if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist) {
    return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  }
  if (riid == IID_IAMovieSetup) return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = m_clsid;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Stop() {
  CAutoLock lock(m_pLock);
  HRESULT result = S_OK;
  if (m_State != State_Stopped) {
    const int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
      CBasePin* pin = GetPin(i);
      if (!pin || !pin->IsConnected()) continue;
      const HRESULT hr = pin->Inactive();
      // The first failure is the one reported, but the loop goes on so that the remaining pins are
      // stopped too, and the state becomes Stopped either way.
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
  }
  m_State = State_Stopped;
  return result;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Pause() {
  CAutoLock lock(m_pLock);
  // Coming from Running, the pins are already active and only the state changes.
  if (m_State == State_Stopped) {
    const int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
      CBasePin* pin = GetPin(i);
      if (!pin || !pin->IsConnected()) continue;
      const HRESULT hr = pin->Active();
      if (FAILED(hr)) {
        // Stay stopped, with no pin left active.
        for (int j = 0; j < i; ++j) {
          // Covers the pins before i: when pin 2 fails, pins 0 and 1 get Inactive and pin 2 does
          // not.
          CBasePin* done = GetPin(j);
          if (done && done->IsConnected()) done->Inactive();
        }
        return hr;
      }
    }
  }
  m_State = State_Paused;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Run(REFERENCE_TIME start) {
  CAutoLock lock(m_pLock);
  // Set before any pin runs, so a pin that asks for the stream time from its Run already gets the
  // new origin.
  m_tStart = start;
  if (m_State == State_Stopped) {
    // Pause enters m_pLock again on this thread, so that lock must be re-entrant.
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  // A Run while already running only moves the start time.
  if (m_State != State_Running) {
    const int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
      CBasePin* pin = GetPin(i);
      if (!pin || !pin->IsConnected()) continue;
      const HRESULT hr = pin->Run(start);
      if (FAILED(hr)) return hr;
    }
  }
  m_State = State_Running;
  return S_OK;
}

// The timeout is unused: Stop, Pause and Run finish their change before returning, so there is no
// transition to wait for.
HRESULT STDMETHODCALLTYPE CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = m_State;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::SetSyncSource(IReferenceClock* clock) {
  CAutoLock lock(m_pLock);
  // Taken before the old clock is released, so setting the same clock again cannot drop its last
  // reference.
  if (clock) clock->AddRef();
  IReferenceClock* previous = nullptr;
  {
    CAutoLock clockLock(&clockLock_);
    previous = m_pClock;
    m_pClock = clock;
  }
  // Done outside clockLock_, so that whatever the clock does on its final release does not run
  // under that lock.
  if (previous) previous->Release();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  CAutoLock clockLock(&clockLock_);
  *clock = m_pClock;
  // Counted while the lock is held; otherwise SetSyncSource could release the clock between the
  // read and the AddRef. Having no clock is a success with a null result.
  if (m_pClock) m_pClock->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::EnumPins(IEnumPins** pins) {
  if (!pins) return E_POINTER;
  *pins = nullptr;
  CEnumPins* enumerator = new (std::nothrow) CEnumPins(this);
  if (!enumerator) return E_OUTOFMEMORY;
  enumerator->AddRef();
  *pins = enumerator;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
  // Cleared ahead of the argument check, so a null id also leaves the caller with null.
  if (pin) *pin = nullptr;
  if (!id || !pin) return E_POINTER;
  CAutoLock lock(m_pLock);
  const int count = GetPinCount();
  for (int i = 0; i < count; ++i) {
    CBasePin* candidate = GetPin(i);
    if (candidate && std::wcscmp(candidate->Id(), id) == 0) {
      *pin = candidate;
      candidate->AddRef();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  CAutoLock lock(m_pLock);
  // The capacity is given in characters, not bytes.
  CopyTruncated(info->achName, sizeof(info->achName) / sizeof(info->achName[0]), m_pName);
  info->pGraph = m_pGraph;
  if (m_pGraph) m_pGraph->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  // Copied before anything changes, so running out of memory leaves the old name and graph in
  // place. A null name is valid and gives a null copy.
  wchar_t* newName = CopyName(name);
  if (name && !newName) return E_OUTOFMEMORY;
  CAutoLock lock(m_pLock);
  // The graph holds references to its filters; one held in return would form a cycle that keeps
  // both alive. A null graph clears both pointers.
  m_pGraph = graph;
  m_pSink = nullptr;
  if (graph) {
    // Kept without a reference, like the graph pointer itself.
    IMediaEventSink* sink = nullptr;
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
      m_pSink = sink;
      sink->Release();
    }
  }
  delete[] m_pName;
  m_pName = newName;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::QueryVendorInfo(LPWSTR* vendorInfo) {
  if (!vendorInfo) return E_POINTER;
  *vendorInfo = nullptr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Register() {
  const AMOVIESETUP_FILTER* setup = GetSetupData();
  // Reached by a filter that does not override GetSetupData: there is nothing to register, which
  // is not an error.
  if (!setup) return S_FALSE;
  ComPtr<IFilterMapper2> mapper;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFilterMapper2, mapper.put_void());
  if (FAILED(hr)) return hr;
  REGFILTER2 record = {};
  // Version 1 selects the cPins and rgPins members of the record's union.
  record.dwVersion = 1;
  record.dwMerit = setup->dwMerit;
  record.cPins = setup->nPins;
  record.rgPins = setup->lpPin;
  hr = mapper->RegisterFilter(*setup->clsID, setup->strName, nullptr, nullptr, nullptr, &record);
  return hr == kNotRegistered ? S_OK : hr;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Unregister() {
  const AMOVIESETUP_FILTER* setup = GetSetupData();
  if (!setup) return S_FALSE;
  ComPtr<IFilterMapper2> mapper;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFilterMapper2, mapper.put_void());
  if (FAILED(hr)) return hr;
  hr = mapper->UnregisterFilter(nullptr, nullptr, *setup->clsID);
  // Removing a registration that is not there counts as done, so the call can be repeated.
  return hr == kNotRegistered ? S_OK : hr;
}

HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& time) {
  // Not under the filter lock: a streaming thread may ask while Stop holds
  // that lock and waits for the frame in progress.
  IReferenceClock* clock = nullptr;
  {
    CAutoLock clockLock(&clockLock_);
    clock = m_pClock;
    // This reference keeps the clock alive through GetTime, which runs after the lock is let go.
    if (clock) clock->AddRef();
  }
  if (!clock) return VFW_E_NO_CLOCK;
  const HRESULT hr = clock->GetTime(&time);
  clock->Release();
  if (FAILED(hr)) return hr;
  // In units of 100 ns: clock time 5,000,000 with a start of 3,000,000 gives 2,000,000, or 0.2
  // seconds. Before the start time the result is negative.
  time -= m_tStart;
  return S_OK;
}

// Exchanging 0 for 0 never alters the value; it serves as an atomic read to match the increment in
// IncrementPinVersion.
int CBaseFilter::GetPinVersion() { return static_cast<int>(InterlockedCompareExchange(&m_PinVersion, 0, 0)); }

const AMOVIESETUP_FILTER* CBaseFilter::GetSetupData() { return nullptr; }

void CBaseFilter::IncrementPinVersion() { InterlockedIncrement(&m_PinVersion); }

HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
  IMediaEventSink* sink = m_pSink;
  if (!sink) return E_NOTIMPL;
  if (code == EC_COMPLETE && param2 == 0) {
    // A completion event without a sender gets this filter as its sender. The inner cast must come
    // first, since the pointer cannot be adjusted to IBaseFilter once it is an integer.
    param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
  }
  return sink->Notify(code, param1, param2);
}

}  // namespace corvantis
