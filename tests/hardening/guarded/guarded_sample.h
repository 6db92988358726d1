// The samples of GuardedAllocator: IMediaSample2 over a guarded block, with
// the properties a sample carries (times, media times, marks, actual length,
// stream id, an attached media type whose format block is guarded too). When
// the last reference goes the sample returns to its allocator.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "tests/hardening/guarded/guarded_block.h"
#include "tests/hardening/guarded/guarded_media_type.h"

namespace corvantis::testing {

class GuardedAllocator;

class GuardedSample final : public IMediaSample2 {
 public:
  GuardedSample(GuardedAllocator* allocator, GuardMode mode);
  ~GuardedSample();
  GuardedSample(const GuardedSample&) = delete;
  GuardedSample& operator=(const GuardedSample&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IMediaSample
  HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override;
  LONG STDMETHODCALLTYPE GetSize() override;
  HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT STDMETHODCALLTYPE IsSyncPoint() override;
  HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL syncPoint) override;
  HRESULT STDMETHODCALLTYPE IsPreroll() override;
  HRESULT STDMETHODCALLTYPE SetPreroll(BOOL preroll) override;
  LONG STDMETHODCALLTYPE GetActualDataLength() override;
  HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override;
  // A CoTaskMem copy for the caller to delete, or S_FALSE and null.
  HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override;
  // Null clears the attached type.
  HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE IsDiscontinuity() override;
  HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL discontinuity) override;
  HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
  HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* stop) override;

  // IMediaSample2: the first `size` bytes of AM_SAMPLE2_PROPERTIES.
  HRESULT STDMETHODCALLTYPE GetProperties(DWORD size, BYTE* properties) override;
  HRESULT STDMETHODCALLTYPE SetProperties(DWORD size, const BYTE* properties) override;

  // The buffer and the guard beside it.
  const GuardedBlock& block() const { return block_; }
  BYTE* data() const { return block_.data(); }

 private:
  friend class GuardedAllocator;
  // Allocator side, under its lock.
  bool PlaceBuffer(LONG size, LONG prefix, LONG align);
  void FreeBuffer();
  void ResetForDelivery();

  void SetFlag(DWORD flag, bool on);

  GuardedAllocator* const allocator_;  // not counted: a sample out holds one
  GuardedBlock block_;
  LONG size_ = 0;
  volatile LONG refCount_ = 0;

  DWORD flags_ = 0;  // AM_SAMPLE_* bits
  DWORD typeSpecificFlags_ = 0;
  LONG actualLength_ = 0;
  REFERENCE_TIME start_ = 0;
  REFERENCE_TIME stop_ = 0;
  DWORD streamId_ = AM_STREAM_MEDIA;
  GuardedMediaType mediaType_;  // meaningful with AM_SAMPLE_TYPECHANGED
  bool mediaTimeValid_ = false;
  LONGLONG mediaStart_ = 0;
  LONGLONG mediaStop_ = 0;
};

}  // namespace corvantis::testing
