// IMediaSeeking and IMediaPosition of a filter's output pin, handed upstream:
// every call goes to the same interface on the pin that feeds the filter's
// input pin. IMediaPosition's IDispatch part is not implemented.
#pragma once

#include "framework/base_pin.h"
#include "framework/com_ptr.h"
#include "framework/platform.h"
#include "framework/unknown.h"

namespace corvantis {

class CPosPassThru : public CUnknown, public IMediaSeeking, public IMediaPosition {
 public:
  // `outer` is the output pin that exposes the interfaces; `inputPin` is the
  // filter's input pin. Neither is counted: all three live and die together.
  CPosPassThru(const wchar_t* name, IUnknown* outer, CBasePin* inputPin);

  CORVANTIS_DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMediaSeeking
  HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) override;
  HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* capabilities) override;
  HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) override;
  HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) override;
  HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) override;
  HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) override;
  HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) override;
  HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) override;
  HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) override;
  HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override;
  HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                              LONGLONG source, const GUID* sourceFormat) override;
  HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                         DWORD stopFlags) override;
  HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) override;
  HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  HRESULT STDMETHODCALLTYPE SetRate(double rate) override;
  HRESULT STDMETHODCALLTYPE GetRate(double* rate) override;
  HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* preroll) override;

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argumentError) override;

  // IMediaPosition
  HRESULT STDMETHODCALLTYPE get_Duration(REFTIME* length) override;
  HRESULT STDMETHODCALLTYPE put_CurrentPosition(REFTIME time) override;
  HRESULT STDMETHODCALLTYPE get_CurrentPosition(REFTIME* time) override;
  HRESULT STDMETHODCALLTYPE get_StopTime(REFTIME* time) override;
  HRESULT STDMETHODCALLTYPE put_StopTime(REFTIME time) override;
  HRESULT STDMETHODCALLTYPE get_PrerollTime(REFTIME* time) override;
  HRESULT STDMETHODCALLTYPE put_PrerollTime(REFTIME time) override;
  HRESULT STDMETHODCALLTYPE put_Rate(double rate) override;
  HRESULT STDMETHODCALLTYPE get_Rate(double* rate) override;
  HRESULT STDMETHODCALLTYPE CanSeekForward(LONG* canSeek) override;
  HRESULT STDMETHODCALLTYPE CanSeekBackward(LONG* canSeek) override;

 private:
  // Runs `call` on the upstream pin's `Interface`: VFW_E_NOT_CONNECTED while
  // the input pin is unconnected, E_NOTIMPL when the upstream pin lacks it.
  template <typename Interface, typename Call>
  HRESULT Forward(REFIID iid, Call call);
  template <typename Call>
  HRESULT Seeking(Call call) { return Forward<IMediaSeeking>(IID_IMediaSeeking, call); }
  template <typename Call>
  HRESULT Position(Call call) { return Forward<IMediaPosition>(IID_IMediaPosition, call); }

  CBasePin* const inputPin_;
};

template <typename Interface, typename Call>
HRESULT CPosPassThru::Forward(REFIID iid, Call call) {
  // Not through ConnectedTo, which takes the filter lock: a downstream filter
  // asks from inside Receive or EndOfStream, under the receive lock, and Stop
  // takes the two locks the other way round. The peer changes only while
  // the filter is stopped.
  ComPtr<IPin> upstream(inputPin_->GetConnected());
  if (!upstream) return VFW_E_NOT_CONNECTED;
  ComPtr<Interface> target;
  if (FAILED(upstream->QueryInterface(iid, target.put_void())) || !target) return E_NOTIMPL;
  return call(target.get());
}

}  // namespace corvantis
