// The base of every filter: IBaseFilter (with IMediaFilter and IPersist) and
// IAMovieSetup over a derived class's pins. It keeps the state (stopped,
// paused, running), the reference clock, the stream start time and a weak
// link to the graph that holds the filter.
#pragma once

#include <atomic>

#include "framework/critical_section.h"
#include "framework/platform.h"
#include "framework/setup_data.h"
#include "framework/unknown.h"

namespace corvantis {

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
 public:
  // `lock` is the filter lock (connection and state); it belongs to the
  // derived filter and must outlive this base.
  CBaseFilter(const wchar_t* name, IUnknown* outer, CCritSec* lock, REFCLSID clsid);
  ~CBaseFilter() override;

  CORVANTIS_DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPersist
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;

  // IMediaFilter
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
  HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;

  // IBaseFilter
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* vendorInfo) override;

  // IAMovieSetup: registers the filter with the filter mapper from
  // GetSetupData(); S_FALSE when there is none.
  HRESULT STDMETHODCALLTYPE Register() override;
  HRESULT STDMETHODCALLTYPE Unregister() override;

  // The current stream time: the clock's time less the start time of Run.
  // VFW_E_NO_CLOCK without a clock.
  virtual HRESULT StreamTime(REFERENCE_TIME& time);
  // Changes whenever the set of pins changes; pin enumerators compare it.
  virtual int GetPinVersion();
  virtual int GetPinCount() = 0;
  // The pin at `index`, not counted, or null.
  virtual CBasePin* GetPin(int index) = 0;
  virtual const AMOVIESETUP_FILTER* GetSetupData();

  void IncrementPinVersion();

  // Sends an event to the graph (EC_COMPLETE names this filter when the
  // second parameter is 0). E_NOTIMPL when the filter is in no graph.
  HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);

  FILTER_STATE State() const { return m_State.load(); }
  bool IsStopped() const { return State() == State_Stopped; }
  bool IsActive() const { return State() != State_Stopped; }
  // The graph the filter has joined, not counted, or null.
  IFilterGraph* Graph() const { return m_pGraph; }
  CCritSec* FilterLock() const { return m_pLock; }

 protected:
  CCritSec* const m_pLock;
  std::atomic<FILTER_STATE> m_State;
  IReferenceClock* m_pClock = nullptr;  // counted, under clockLock_
  REFERENCE_TIME m_tStart = 0;
  const CLSID m_clsid;
  // Weak: the graph holds the filter, not the other way round.
  IFilterGraph* m_pGraph = nullptr;
  IMediaEventSink* m_pSink = nullptr;
  wchar_t* m_pName = nullptr;
  volatile LONG m_PinVersion = 1;

 private:
  // Guards m_pClock only, held just to read or swap it; the innermost lock.
  CCritSec clockLock_;
};

}  // namespace corvantis
