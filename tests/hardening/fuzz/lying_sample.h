// A media sample that misreports its buffer: a null or failing GetPointer,
// or a GetSize that is negative or smaller than the buffer it has. All else
// goes to the honest sample inside. The filter must then touch no byte
// beyond what the sample claims (the comparison of the whole real buffer
// shows it) and never fault.
#pragma once

#include <windows.h>
#include <strmif.h>

namespace corvantis::testing {

class LyingSample final : public IMediaSample {
 public:
  enum class Pointer { kTrue, kNull, kFails };

  LyingSample(IMediaSample* inner, Pointer pointer, bool sizeLies, LONG size)
      : inner_(inner), pointer_(pointer), sizeLies_(sizeLies), size_(size) {}
  LyingSample(const LyingSample&) = delete;
  LyingSample& operator=(const LyingSample&) = delete;

  // Owned by the caller for the length of one call: references are not
  // counted.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override;
  LONG STDMETHODCALLTYPE GetSize() override { return sizeLies_ ? size_ : inner_->GetSize(); }
  HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
    return inner_->GetTime(start, stop);
  }
  HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
    return inner_->SetTime(start, stop);
  }
  HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return inner_->IsSyncPoint(); }
  HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL value) override { return inner_->SetSyncPoint(value); }
  HRESULT STDMETHODCALLTYPE IsPreroll() override { return inner_->IsPreroll(); }
  HRESULT STDMETHODCALLTYPE SetPreroll(BOOL value) override { return inner_->SetPreroll(value); }
  LONG STDMETHODCALLTYPE GetActualDataLength() override { return inner_->GetActualDataLength(); }
  HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override {
    return inner_->SetActualDataLength(length);
  }
  HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override {
    return inner_->GetMediaType(type);
  }
  HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* type) override {
    return inner_->SetMediaType(type);
  }
  HRESULT STDMETHODCALLTYPE IsDiscontinuity() override { return inner_->IsDiscontinuity(); }
  HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL value) override {
    return inner_->SetDiscontinuity(value);
  }
  HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* stop) override {
    return inner_->GetMediaTime(start, stop);
  }
  HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* stop) override {
    return inner_->SetMediaTime(start, stop);
  }

 private:
  IMediaSample* const inner_;
  const Pointer pointer_;
  const bool sizeLies_;
  const LONG size_;
};

}  // namespace corvantis::testing
