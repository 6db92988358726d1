// The base of every pin: IPin and IQualityControl, the connection protocol
// (type agreement, ReceiveConnection, Disconnect) and the hooks a pin class
// fills in. A pin lives inside its filter: its AddRef and Release are the
// filter's, and it has its own QueryInterface.
#pragma once

#include "framework/critical_section.h"
#include "framework/media_type.h"
#include "framework/platform.h"
#include "framework/unknown.h"

namespace corvantis {

class CBaseFilter;

class CBasePin : public CUnknown, public IPin, public IQualityControl {
 public:
  // `lock` is the filter lock. `name` is what QueryPinInfo reports and `id`
  // what QueryId and FindPin use; both must outlive the pin.
  CBasePin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, const wchar_t* name,
           const wchar_t* id, PIN_DIRECTION direction);
  ~CBasePin() override;

  CORVANTIS_DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // The filter's count: a pin lives exactly as long as its filter.
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

  // IPin
  HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // IQualityControl. Notify is for pins that take quality notices; SetSink
  // names where they go instead of upstream (not counted).
  HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override;
  HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* sink) override;

  // S_OK when this pin accepts `type`; anything else refuses it.
  virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
  // Records the agreed type of a connection being made.
  virtual HRESULT SetMediaType(const CMediaType* type);
  // Tests the other pin before any type is tried: the directions must differ.
  virtual HRESULT CheckConnect(IPin* pin);
  // Finishes a connection once both pins agree on the type; on failure it
  // leaves nothing of its own behind.
  virtual HRESULT CompleteConnect(IPin* receivePin);
  // Undoes CheckConnect and CompleteConnect: called once when a connection
  // cannot be made, and by Disconnect.
  virtual HRESULT BreakConnect();
  // The types this pin proposes, from position 0 until a result other than
  // S_OK. The default proposes none.
  virtual HRESULT GetMediaType(int position, CMediaType* type);
  // Changes whenever the proposed types change; type enumerators compare it.
  virtual int GetMediaTypeVersion();
  void IncrementTypeVersion();

  // State changes of the filter, for connected pins only.
  virtual HRESULT Active();
  virtual HRESULT Inactive();
  virtual HRESULT Run(REFERENCE_TIME start);

  bool IsConnected() const { return m_Connected != nullptr; }
  // The connected pin, not counted, or null.
  IPin* GetConnected() const { return m_Connected; }
  const CMediaType& CurrentMediaType() const { return m_mt; }
  const wchar_t* Name() const { return name_; }
  const wchar_t* Id() const { return id_; }
  PIN_DIRECTION Direction() const { return direction_; }
  CBaseFilter* Filter() const { return m_pFilter; }
  bool IsStopped() const;

  REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
  REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
  double CurrentRate() const { return m_dRate; }

 protected:
  // Connection attempts of Connect, on the output side.
  HRESULT AgreeMediaType(IPin* receivePin, const CMediaType& pattern);
  HRESULT TryMediaTypes(IPin* receivePin, const CMediaType& pattern, IEnumMediaTypes* types,
                        HRESULT* laterFailure);
  HRESULT AttemptConnection(IPin* receivePin, const CMediaType& type, bool* typeAgreed);
  void DropConnection();

  CBaseFilter* const m_pFilter;
  CCritSec* const m_pLock;
  IPin* m_Connected = nullptr;  // counted
  CMediaType m_mt;
  IQualityControl* m_pQSink = nullptr;
  REFERENCE_TIME m_tStart = 0;
  REFERENCE_TIME m_tStop = MAXLONGLONG;
  double m_dRate = 1.0;

 private:
  const wchar_t* const name_;
  const wchar_t* const id_;
  const PIN_DIRECTION direction_;
  volatile LONG typeVersion_ = 1;
};

}  // namespace corvantis
