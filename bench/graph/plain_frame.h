// A frame in plain memory as the core's Transform sees a sample, with the
// times and marks a delivered sample carries (the tests' BufferFrame has
// none), and the back-end with nothing to draw (the timed methods are the
// core's own).
#pragma once

#include <cstdint>

#include "core/frame_sample.h"
#include "core/imaging_backend.h"
#include "tests/core/buffer_frame.h"

namespace corvantis::bench {

class PlainFrame final : public FrameSample {
 public:
  PlainFrame(uint8_t* bytes, int32_t size) : bytes_(bytes), size_(size) {}

  uint8_t* GetPointer() override { return bytes_; }
  int32_t GetSize() override { return size_; }
  bool GetTime(int64_t* start, int64_t* stop) override {
    *start = start_;
    *stop = stop_;
    return true;
  }
  bool GetMediaTime(int64_t*, int64_t*) override { return false; }
  void SetTime(int64_t start, int64_t stop) override {
    start_ = start;
    stop_ = stop;
  }
  void SetMediaTime(int64_t, int64_t) override {}
  bool IsSyncPoint() override { return syncPoint_; }
  void SetSyncPoint(bool value) override { syncPoint_ = value; }
  bool IsPreroll() override { return false; }
  void SetPreroll(bool) override {}
  void SetDiscontinuity(bool) override {}

 private:
  uint8_t* const bytes_;
  const int32_t size_;
  int64_t start_ = 0, stop_ = 1;
  bool syncPoint_ = true;
};

using testing::NoBackend;

}  // namespace corvantis::bench
