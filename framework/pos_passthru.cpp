/*
 * Answers seeking and position calls by asking the pin upstream, since no duration, position or
 * rate is kept here. Each IMediaSeeking method wraps its call in a lambda for Seeking, and the
 * IMediaPosition methods do the same with Position; both lead to Forward, which finds the
 * connected pin, queries it for the interface and returns the lambda's result unchanged. The
 * interface is fetched for each call and released afterwards, so a reconnected input pin needs no
 * update here. Where a method tests its pointer, it does so before the lookup, so E_POINTER comes
 * ahead of VFW_E_NOT_CONNECTED.
 */
#include "framework/pos_passthru.h"

namespace corvantis {

// Only stores the input pin, which may still be unconnected; its peer is looked up when a call
// arrives.
CPosPassThru::CPosPassThru(const wchar_t* name, IUnknown* outer, CBasePin* inputPin)
    : CUnknown(name, outer), inputPin_(inputPin) {}

HRESULT STDMETHODCALLTYPE CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // The cast picks the base subobject: both interfaces bring their own IUnknown, and the caller
  // needs the vtable of the one it asked for.
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  if (riid == IID_IMediaPosition) return GetInterface(static_cast<IMediaPosition*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetCapabilities(DWORD* capabilities) {
  if (!capabilities) return E_POINTER;
  // Capturing by reference is enough, because Forward runs the lambda before it returns and does
  // not keep it.
  return Seeking([&](IMediaSeeking* s) { return s->GetCapabilities(capabilities); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::CheckCapabilities(DWORD* capabilities) {
  if (!capabilities) return E_POINTER;
  // The DWORD goes both ways: the caller passes the flags it wants and the upstream pin leaves
  // those it has. S_FALSE, meaning only some of them, comes back unchanged.
  return Seeking([&](IMediaSeeking* s) { return s->CheckCapabilities(capabilities); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::IsFormatSupported(const GUID* format) {
  if (!format) return E_POINTER;
  // The answer is the result code itself, S_OK or S_FALSE, so a caller must compare with S_OK;
  // SUCCEEDED is true for both.
  return Seeking([&](IMediaSeeking* s) { return s->IsFormatSupported(format); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::QueryPreferredFormat(GUID* format) {
  if (!format) return E_POINTER;
  return Seeking([&](IMediaSeeking* s) { return s->QueryPreferredFormat(format); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetTimeFormat(GUID* format) {
  if (!format) return E_POINTER;
  return Seeking([&](IMediaSeeking* s) { return s->GetTimeFormat(format); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::IsUsingTimeFormat(const GUID* format) {
  if (!format) return E_POINTER;
  return Seeking([&](IMediaSeeking* s) { return s->IsUsingTimeFormat(format); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::SetTimeFormat(const GUID* format) {
  if (!format) return E_POINTER;
  return Seeking([&](IMediaSeeking* s) { return s->SetTimeFormat(format); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetDuration(LONGLONG* duration) {
  if (!duration) return E_POINTER;
  return Seeking([&](IMediaSeeking* s) { return s->GetDuration(duration); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetStopPosition(LONGLONG* stop) {
  if (!stop) return E_POINTER;
  return Seeking([&](IMediaSeeking* s) { return s->GetStopPosition(stop); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetCurrentPosition(LONGLONG* current) {
  if (!current) return E_POINTER;
  return Seeking([&](IMediaSeeking* s) { return s->GetCurrentPosition(current); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                                          LONGLONG source, const GUID* sourceFormat) {
  // Only the target is tested. A null format GUID is legal in IMediaSeeking and means the current
  // time format, so both GUIDs go upstream as they are.
  if (!target) return E_POINTER;
  return Seeking([&](IMediaSeeking* s) {
    return s->ConvertTimeFormat(target, targetFormat, source, sourceFormat);
  });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags,
                                                     LONGLONG* stop, DWORD stopFlags) {
  // Pointers and flags pass untested, so the meaning of a null position is left to the upstream
  // pin.
  return Seeking([&](IMediaSeeking* s) { return s->SetPositions(current, currentFlags, stop, stopFlags); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop) {
  return Seeking([&](IMediaSeeking* s) { return s->GetPositions(current, stop); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  return Seeking([&](IMediaSeeking* s) { return s->GetAvailable(earliest, latest); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::SetRate(double rate) {
  // The rate is not remembered here, so GetRate reports what the upstream pin holds.
  return Seeking([&](IMediaSeeking* s) { return s->SetRate(rate); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetRate(double* rate) {
  if (!rate) return E_POINTER;
  return Seeking([&](IMediaSeeking* s) { return s->GetRate(rate); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetPreroll(LONGLONG* preroll) {
  if (!preroll) return E_POINTER;
  return Seeking([&](IMediaSeeking* s) { return s->GetPreroll(preroll); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetTypeInfoCount(UINT* count) {
  // The output is set although the call fails, so a caller that ignores the result reads a count
  // of 0.
  if (!count) return E_POINTER;
  *count = 0;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CPosPassThru::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                               EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CPosPassThru::get_Duration(REFTIME* length) {
  if (!length) return E_POINTER;
  // From here on times are REFTIME, seconds in a double, unlike the LONGLONG values above, whose
  // unit is the current time format: 1.5 here equals 15,000,000 in 100-nanosecond media time.
  // Nothing is converted, as the upstream pin answers through its own IMediaPosition.
  return Position([&](IMediaPosition* p) { return p->get_Duration(length); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::put_CurrentPosition(REFTIME time) {
  return Position([&](IMediaPosition* p) { return p->put_CurrentPosition(time); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::get_CurrentPosition(REFTIME* time) {
  if (!time) return E_POINTER;
  return Position([&](IMediaPosition* p) { return p->get_CurrentPosition(time); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::get_StopTime(REFTIME* time) {
  if (!time) return E_POINTER;
  return Position([&](IMediaPosition* p) { return p->get_StopTime(time); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::put_StopTime(REFTIME time) {
  return Position([&](IMediaPosition* p) { return p->put_StopTime(time); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::get_PrerollTime(REFTIME* time) {
  if (!time) return E_POINTER;
  return Position([&](IMediaPosition* p) { return p->get_PrerollTime(time); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::put_PrerollTime(REFTIME time) {
  return Position([&](IMediaPosition* p) { return p->put_PrerollTime(time); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::put_Rate(double rate) {
  return Position([&](IMediaPosition* p) { return p->put_Rate(rate); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::get_Rate(double* rate) {
  if (!rate) return E_POINTER;
  return Position([&](IMediaPosition* p) { return p->get_Rate(rate); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::CanSeekForward(LONG* canSeek) {
  if (!canSeek) return E_POINTER;
  // The answer is an automation boolean, OATRUE (-1) or OAFALSE (0), so test it against zero and
  // not against 1.
  return Position([&](IMediaPosition* p) { return p->CanSeekForward(canSeek); });
}

HRESULT STDMETHODCALLTYPE CPosPassThru::CanSeekBackward(LONG* canSeek) {
  if (!canSeek) return E_POINTER;
  return Position([&](IMediaPosition* p) { return p->CanSeekBackward(canSeek); });
}

}  // namespace corvantis
