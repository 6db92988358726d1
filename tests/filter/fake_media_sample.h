// An IMediaSample over a buffer that ends right at an inaccessible page, so
// that any read or write past its last byte faults at once. It records the
// properties set on it and whether SetActualDataLength was called.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <vector>

namespace corvantis::testing {

class FakeMediaSample final : public IMediaSample {
 public:
  // `size` bytes, all `fill`. GetSize reports `size`.
  explicit FakeMediaSample(LONG size, BYTE fill = 0);
  ~FakeMediaSample();
  FakeMediaSample(const FakeMediaSample&) = delete;
  FakeMediaSample& operator=(const FakeMediaSample&) = delete;

  BYTE* Data() const { return data_; }
  LONG Size() const { return size_; }
  std::vector<BYTE> Bytes() const;
  void Fill(BYTE value);
  // Copies `bytes` to the start of the buffer (at most Size() of them).
  void Write(const std::vector<BYTE>& bytes);

  // IUnknown: counted, but the sample is owned by the test (never deleted
  // by Release).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IMediaSample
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
  HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override;
  HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE IsDiscontinuity() override;
  HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL value) override;
  HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
  HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* stop) override;

  // Properties, readable and settable by the test directly.
  bool timeValid = false;
  bool stopValid = false;  // without it GetTime answers VFW_S_NO_STOP_TIME
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  bool mediaTimeValid = false;
  LONGLONG mediaStart = 0;
  LONGLONG mediaStop = 0;
  bool syncPoint = false;
  bool preroll = false;
  bool discontinuity = false;
  int actualLengthCalls = 0;

 private:
  volatile LONG refCount_ = 0;
  void* region_ = nullptr;  // the pages, the last of them inaccessible
  BYTE* data_ = nullptr;
  LONG size_;
  LONG actualLength_;
};

}  // namespace corvantis::testing
