// One buffer of a CMemAllocator with its stream properties (times, media
// times, flags, stream id, an attached media type). When its last reference
// goes the sample returns to its allocator instead of being deleted.
#pragma once

#include "framework/platform.h"

namespace corvantis {

class CMemAllocator;

class CMediaSample : public IMediaSample2 {
 public:
  // `buffer` has `size` bytes and belongs to the allocator, as does the
  // sample; `allocator` is not counted here.
  CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size);
  virtual ~CMediaSample();
  CMediaSample(const CMediaSample&) = delete;
  CMediaSample& operator=(const CMediaSample&) = delete;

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
  HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override;
  HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE IsDiscontinuity() override;
  HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL discontinuity) override;
  HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
  HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* stop) override;

  // IMediaSample2
  HRESULT STDMETHODCALLTYPE GetProperties(DWORD size, BYTE* properties) override;
  HRESULT STDMETHODCALLTYPE SetProperties(DWORD size, const BYTE* properties) override;

  // Called by the allocator when it hands the sample out: no times, no
  // flags, no media type, stream id AM_STREAM_MEDIA, the whole buffer as
  // data, one reference.
  void ResetForDelivery();

 protected:
  // Where an attached media type is kept: the sample's own copy of `type`
  // (null for lack of memory), and the release of such a copy. GetMediaType
  // still hands out a CoTaskMem copy. A class that overrides them drops the
  // attached type in its own destructor, with SetMediaType(nullptr).
  virtual AM_MEDIA_TYPE* KeepType(const AM_MEDIA_TYPE& type);
  virtual void ReleaseType(AM_MEDIA_TYPE* kept);

 private:
  void SetFlag(DWORD flag, BOOL on);
  void DropMediaType();

  CMemAllocator* const allocator_;
  BYTE* const buffer_;
  const LONG size_;
  volatile LONG refCount_ = 0;

  DWORD flags_ = 0;  // AM_SAMPLE_* bits
  DWORD typeSpecificFlags_ = 0;
  LONG actualLength_ = 0;
  REFERENCE_TIME start_ = 0;
  REFERENCE_TIME stop_ = 0;
  DWORD streamId_ = AM_STREAM_MEDIA;
  AM_MEDIA_TYPE* mediaType_ = nullptr;  // set exactly with AM_SAMPLE_TYPECHANGED
  bool mediaTimeValid_ = false;
  LONGLONG mediaStart_ = 0;
  LONGLONG mediaStop_ = 0;
};

}  // namespace corvantis
