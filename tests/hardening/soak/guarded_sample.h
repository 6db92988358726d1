// One buffer of a GuardedAllocator: `size` bytes ending at a no-access
// page, with the stream properties of a media sample. Its last Release
// hands it back to its allocator.
#pragma once

#include <windows.h>
#include <strmif.h>

namespace corvantis::testing {

class GuardedAllocator;

class GuardedSample final : public IMediaSample {
 public:
  // Null when the pages cannot be had.
  static GuardedSample* Create(GuardedAllocator* allocator, LONG size);
  ~GuardedSample();
  GuardedSample(const GuardedSample&) = delete;
  GuardedSample& operator=(const GuardedSample&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override;
  LONG STDMETHODCALLTYPE GetSize() override;
  HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT STDMETHODCALLTYPE IsSyncPoint() override;
  HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL value) override;
  HRESULT STDMETHODCALLTYPE IsPreroll() override;
  HRESULT STDMETHODCALLTYPE SetPreroll(BOOL value) override;
  LONG STDMETHODCALLTYPE GetActualDataLength() override;
  HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override;
  // No type changes travel in the soak's output samples.
  HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override;
  HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE IsDiscontinuity() override;
  HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL value) override;
  HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
  HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* stop) override;

  // Handed out: no times, no marks, the whole buffer as data, one reference.
  void Reset();

 private:
  GuardedSample(GuardedAllocator* allocator, BYTE* pages, BYTE* data, LONG size);

  GuardedAllocator* const allocator_;  // not counted: it outlives its samples
  BYTE* const pages_;
  BYTE* const data_;
  const LONG size_;
  volatile LONG refCount_ = 0;
  LONG actual_;
  bool timed_ = false;
  bool stopTimed_ = false;
  REFERENCE_TIME start_ = 0;
  REFERENCE_TIME stop_ = 0;
  bool mediaTimed_ = false;
  LONGLONG mediaStart_ = 0;
  LONGLONG mediaStop_ = 0;
  bool syncPoint_ = false;
  bool preroll_ = false;
  bool discontinuity_ = false;
};

}  // namespace corvantis::testing
