// A push source of our own for graph tests: one output pin offering one RGB
// video type. It has no thread; the test's own threads call DeliverFrame
// (or take a sample and Deliver it) and the stream-control calls. The pin
// answers IMediaSeeking and records what reaches it.
#pragma once

#include <functional>

#include "framework/base_filter.h"
#include "framework/critical_section.h"
#include "framework/media_type.h"
#include "framework/output_pin.h"

namespace corvantis::testing {

// What a pushed frame carries besides its bytes.
struct FrameMarks {
  bool timed = true;
  REFERENCE_TIME start = 0;
  bool stopTimed = true;
  REFERENCE_TIME stop = 0;
  bool mediaTimed = false;
  LONGLONG mediaStart = 0;
  LONGLONG mediaStop = 0;
  bool syncPoint = true;
  bool preroll = false;
  bool discontinuity = false;
};

// The IMediaSeeking calls that reached the source's pin.
struct SeekingRecord {
  LONG durationQueries = 0;
  LONG setPositionsCalls = 0;
  LONGLONG current = 0;
  DWORD currentFlags = 0;
  LONGLONG stop = 0;
  DWORD stopFlags = 0;
  double rate = 1.0;
};

class CFrameSourcePin;

class CFrameSource : public CBaseFilter {
 public:
  static const CLSID kClassId;
  static constexpr LONGLONG kDuration = 50000000;  // what GetDuration reports

  // Offers `type`; asks for `bufferCount` buffers of the type's frame size.
  explicit CFrameSource(const CMediaType& type, LONG bufferCount = 2);
  ~CFrameSource() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int index) override;
  CFrameSourcePin* Pin() const { return pin_; }

  // Replaces the offered type; only while the pin is unconnected.
  void SetOfferedType(const CMediaType& type);
  const CMediaType& OfferedType() const { return offered_; }
  LONG BufferCount() const { return bufferCount_; }

  // Takes a buffer, writes `bytes` bytes of `pixels` and the marks, and
  // delivers it. Returns the first failure or the downstream's result.
  HRESULT DeliverFrame(const BYTE* pixels, LONG bytes, const FrameMarks& marks);
  // Takes a buffer, lets `prepare` fill it, and delivers it.
  HRESULT DeliverPrepared(const std::function<void(IMediaSample*)>& prepare);
  HRESULT DeliverEndOfStream();
  HRESULT DeliverBeginFlush();
  HRESULT DeliverEndFlush();
  HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  SeekingRecord Seeking();
  void RecordSeeking(const std::function<void(SeekingRecord&)>& change);

 private:
  CCritSec lock_;
  CMediaType offered_;
  const LONG bufferCount_;
  CFrameSourcePin* pin_;
  CCritSec seekingLock_;
  SeekingRecord seeking_;
};

class CFrameSourcePin : public CBaseOutputPin, public IMediaSeeking {
 public:
  CFrameSourcePin(CFrameSource* source, CCritSec* lock);

  CORVANTIS_DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

  // IMediaSeeking: media time only, a fixed duration, positions recorded.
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

 private:
  CFrameSource* const source_;
};

}  // namespace corvantis::testing
