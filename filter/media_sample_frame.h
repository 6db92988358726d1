// The platform's IMediaSample seen through the frame transform's sample
// operations.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "core/frame_sample.h"

namespace corvantis {

// Forwards each operation to one sample, turning HRESULTs into bool or null and int64_t into the
// platform's time types. The pointer is held without a reference, so the sample has to outlive
// this object.
class MediaSampleFrame final : public FrameSample {
 public:
  explicit MediaSampleFrame(IMediaSample* sample) : sample_(sample) {}

  uint8_t* GetPointer() override {
    BYTE* buffer = nullptr;
    return SUCCEEDED(sample_->GetPointer(&buffer)) ? buffer : nullptr;
  }
  int32_t GetSize() override { return sample_->GetSize(); }
  bool GetTime(int64_t* start, int64_t* stop) override {
    // Read into locals first, so that start and stop keep their values when the call fails.
    REFERENCE_TIME s = 0, e = 0;
    if (FAILED(sample_->GetTime(&s, &e))) return false;  // VFW_S_NO_STOP_TIME succeeds
    *start = s;
    *stop = e;
    return true;
  }
  bool GetMediaTime(int64_t* start, int64_t* stop) override {
    LONGLONG s = 0, e = 0;
    if (FAILED(sample_->GetMediaTime(&s, &e))) return false;
    *start = s;
    *stop = e;
    return true;
  }
  void SetTime(int64_t start, int64_t stop) override {
    // The platform takes the times by address, hence the local copies.
    REFERENCE_TIME s = start, e = stop;
    sample_->SetTime(&s, &e);
  }
  void SetMediaTime(int64_t start, int64_t stop) override {
    LONGLONG s = start, e = stop;
    sample_->SetMediaTime(&s, &e);
  }
  // Compared with S_OK exactly: S_FALSE, the answer for "no", would pass SUCCEEDED as well.
  bool IsSyncPoint() override { return sample_->IsSyncPoint() == S_OK; }
  void SetSyncPoint(bool value) override { sample_->SetSyncPoint(value ? TRUE : FALSE); }
  bool IsPreroll() override { return sample_->IsPreroll() == S_OK; }
  void SetPreroll(bool value) override { sample_->SetPreroll(value ? TRUE : FALSE); }
  void SetDiscontinuity(bool value) override { sample_->SetDiscontinuity(value ? TRUE : FALSE); }

 private:
  IMediaSample* const sample_;
};

}  // namespace corvantis
