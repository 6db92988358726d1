/*
 * Lets a test push frames and stream-control calls through one output pin on the caller's own
 * thread. DeliverFrame fills a sample inside DeliverPrepared, which fetches the buffer, delivers
 * it and releases it. The pin takes its media type and buffer needs from the filter. Its seeking
 * methods move no stream: they read and change a SeekingRecord in the filter, guarded by
 * seekingLock_ and kept apart from the filter lock that the pin shares.
 */
#include "tests/support/frame_source.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "tests/support/video_types.h"

namespace corvantis::testing {

const CLSID CFrameSource::kClassId = {
    0x5a1c3e70, 0x2b94, 0x4d61, {0x8f, 0x0e, 0x3c, 0x77, 0x19, 0xa4, 0x52, 0xd8}};

// The base constructor gets the address of lock_ before that member is constructed, so it may keep
// the pointer but must not lock it. The pin is created last, after the lock, type and buffer count
// it relies on.
CFrameSource::CFrameSource(const CMediaType& type, LONG bufferCount)
    : CBaseFilter(L"CFrameSource", nullptr, &lock_, kClassId),
      offered_(type),
      bufferCount_(bufferCount),
      pin_(new (std::nothrow) CFrameSourcePin(this, &lock_)) {}

// The filter owns the pin outright and deletes it, whatever reference counts were taken through
// the pin's interfaces.
CFrameSource::~CFrameSource() { delete pin_; }

CBasePin* CFrameSource::GetPin(int index) { return index == 0 ? pin_ : nullptr; }

void CFrameSource::SetOfferedType(const CMediaType& type) {
  CAutoLock lock(&lock_);
  // On a connected pin the new type is silently ignored, which keeps the offered type equal to the
  // one checked during the connection.
  if (!pin_->IsConnected()) offered_ = type;
}

HRESULT CFrameSource::DeliverFrame(const BYTE* pixels, LONG bytes, const FrameMarks& marks) {
  HRESULT written = S_OK;
  const HRESULT hr = DeliverPrepared([&](IMediaSample* sample) {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG size = sample->GetSize();
    if (bytes > size) {
      written = E_INVALIDARG;
      return;
    }
    std::memcpy(data, pixels, static_cast<size_t>(bytes));
    sample->SetActualDataLength(bytes);
    REFERENCE_TIME start = marks.start;
    REFERENCE_TIME stop = marks.stop;
    // A null pointer means the time is absent. A start may go without a stop, but a stop without a
    // start is dropped: timed false clears both. The local copies exist because SetTime takes
    // non-const pointers.
    sample->SetTime(marks.timed ? &start : nullptr, marks.timed && marks.stopTimed ? &stop : nullptr);
    LONGLONG mediaStart = marks.mediaStart;
    LONGLONG mediaStop = marks.mediaStop;
    // Media times go as a pair, both or neither.
    sample->SetMediaTime(marks.mediaTimed ? &mediaStart : nullptr, marks.mediaTimed ? &mediaStop : nullptr);
    sample->SetSyncPoint(marks.syncPoint);
    sample->SetPreroll(marks.preroll);
    sample->SetDiscontinuity(marks.discontinuity);
  });
  return FAILED(written) ? written : hr;
}

HRESULT CFrameSource::DeliverPrepared(const std::function<void(IMediaSample*)>& prepare) {
  IMediaSample* sample = nullptr;
  HRESULT hr = pin_->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  prepare(sample);
  hr = pin_->Deliver(sample);
  // Drops this function's own reference whether or not delivery succeeded. A receiver that keeps
  // the sample must hold its own, and prepare must not keep the bare pointer.
  sample->Release();
  return hr;
}

HRESULT CFrameSource::DeliverEndOfStream() { return pin_->DeliverEndOfStream(); }
HRESULT CFrameSource::DeliverBeginFlush() { return pin_->DeliverBeginFlush(); }
HRESULT CFrameSource::DeliverEndFlush() { return pin_->DeliverEndFlush(); }

HRESULT CFrameSource::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return pin_->DeliverNewSegment(start, stop, rate);
}

SeekingRecord CFrameSource::Seeking() {
  CAutoLock lock(&seekingLock_);
  return seeking_;
}

void CFrameSource::RecordSeeking(const std::function<void(SeekingRecord&)>& change) {
  CAutoLock lock(&seekingLock_);
  // The change runs with the lock held, so an update of several fields reaches Seeking() as a
  // whole. Keep the callback short.
  change(seeking_);
}

CFrameSourcePin::CFrameSourcePin(CFrameSource* source, CCritSec* lock)
    : CBaseOutputPin(L"CFrameSourcePin", source, lock, L"Frames", L"Out"), source_(source) {}

HRESULT STDMETHODCALLTYPE CFrameSourcePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // The cast picks the IMediaSeeking base of this object, whose pointer differs from that of the
  // pin base.
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CFrameSourcePin::CheckMediaType(const CMediaType* type) {
  // Only a type equal to the offered one passes; there is no partial match.
  return *type == source_->OfferedType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CFrameSourcePin::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return type->Set(source_->OfferedType());
}

HRESULT CFrameSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  // Takes the larger of both demands: with a buffer count of 2, a request for 1 becomes 2 and a
  // request for 4 stays 4. The frame size is treated the same way, and the caller's request is
  // updated in place.
  request->cBuffers = std::max(request->cBuffers, source_->BufferCount());
  request->cbBuffer = std::max(request->cbBuffer, FrameBytes(source_->OfferedType()));
  ALLOCATOR_PROPERTIES granted = {};
  const HRESULT hr = allocator->SetProperties(request, &granted);
  if (FAILED(hr)) return hr;
  // A successful call may still grant too little, and a smaller buffer could not hold a whole
  // frame.
  if (granted.cBuffers < request->cBuffers || granted.cbBuffer < request->cbBuffer) return E_FAIL;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CFrameSourcePin::GetCapabilities(DWORD* capabilities) {
  if (!capabilities) return E_POINTER;
  *capabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                  AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetDuration |
                  AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetCurrentPos;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CFrameSourcePin::CheckCapabilities(DWORD* capabilities) {
  if (!capabilities) return E_POINTER;
  DWORD ours = 0;
  GetCapabilities(&ours);
  const DWORD asked = *capabilities;
  *capabilities &= ours;
  // The caller gets back the subset that is supported. Absolute seeking plus segments returns
  // S_FALSE with the absolute bit left, segments alone returns E_FAIL with zero, and asking for
  // nothing returns S_OK.
  return *capabilities == asked ? S_OK : (*capabilities ? S_FALSE : E_FAIL);
}

HRESULT STDMETHODCALLTYPE CFrameSourcePin::IsFormatSupported(const GUID* format) {
  if (!format) return E_POINTER;
  return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CFrameSourcePin::QueryPreferredFormat(GUID* format) {
  if (!format) return E_POINTER;
  *format = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CFrameSourcePin::GetTimeFormat(GUID* format) { return QueryPreferredFormat(format); }

HRESULT STDMETHODCALLTYPE CFrameSourcePin::IsUsingTimeFormat(const GUID* format) {
  // Media time is the one format supported, so being supported and being in use are the same
  // question.
  return IsFormatSupported(format);
}

HRESULT STDMETHODCALLTYPE CFrameSourcePin::SetTimeFormat(const GUID* format) {
  if (!format) return E_POINTER;
  // Nothing is stored, as there is no other format to switch to.
  return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE CFrameSourcePin::GetDuration(LONGLONG* duration) {
  if (!duration) return E_POINTER;
  // Counted so that a test can tell whether a duration query really reached this pin.
  source_->RecordSeeking([](SeekingRecord& r) { ++r.durationQueries; });
  *duration = CFrameSource::kDuration;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CFrameSourcePin::GetStopPosition(LONGLONG* stop) {
  if (!stop) return E_POINTER;
  *stop = source_->Seeking().stop;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CFrameSourcePin::GetCurrentPosition(LONGLONG* current) {
  if (!current) return E_POINTER;
  *current = source_->Seeking().current;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CFrameSourcePin::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                                             LONGLONG source, const GUID* sourceFormat) {
  if (!target) return E_POINTER;
  // A null format stands for the current one, which is media time here, so the value passes
  // through unchanged.
  const bool mediaTime = (!targetFormat || *targetFormat == TIME_FORMAT_MEDIA_TIME) &&
                         (!sourceFormat || *sourceFormat == TIME_FORMAT_MEDIA_TIME);
  if (!mediaTime) return E_INVALIDARG;
  *target = source;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CFrameSourcePin::SetPositions(LONGLONG* current, DWORD currentFlags,
                                                        LONGLONG* stop, DWORD stopFlags) {
  // The call count and both flag words are recorded even when no position changes. A position is
  // replaced only if its pointer is given and its positioning bits are set, and the value is
  // stored as passed. All of it happens in one locked update.
  source_->RecordSeeking([&](SeekingRecord& r) {
    ++r.setPositionsCalls;
    r.currentFlags = currentFlags;
    r.stopFlags = stopFlags;
    if (current && (currentFlags & AM_SEEKING_PositioningBitsMask)) r.current = *current;
    if (stop && (stopFlags & AM_SEEKING_PositioningBitsMask)) r.stop = *stop;
  });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CFrameSourcePin::GetPositions(LONGLONG* current, LONGLONG* stop) {
  // One snapshot serves both outputs, so they belong to the same moment even if SetPositions runs
  // in between. Either pointer may be null.
  const SeekingRecord record = source_->Seeking();
  if (current) *current = record.current;
  if (stop) *stop = record.stop;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CFrameSourcePin::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  if (earliest) *earliest = 0;
  if (latest) *latest = CFrameSource::kDuration;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CFrameSourcePin::SetRate(double rate) {
  source_->RecordSeeking([&](SeekingRecord& r) { r.rate = rate; });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CFrameSourcePin::GetRate(double* rate) {
  if (!rate) return E_POINTER;
  *rate = source_->Seeking().rate;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CFrameSourcePin::GetPreroll(LONGLONG* preroll) {
  if (!preroll) return E_POINTER;
  *preroll = 0;
  return S_OK;
}

}  // namespace corvantis::testing
