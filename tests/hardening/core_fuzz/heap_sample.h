// A media sample whose buffer is one heap block of exactly its size, so
// AddressSanitizer sees a byte read or written past it (a size of 0 is a
// block of 0 bytes, not a null pointer). Records the properties set on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/frame_sample.h"

namespace corvantis::testing {

class HeapSample final : public FrameSample {
 public:
  // `null`: a sample that has no buffer but still reports `size`.
  HeapSample(int64_t size, bool null)
      : size_(static_cast<size_t>(size)), null_(null), bytes_(new uint8_t[size_]) {}

  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }

  uint8_t* GetPointer() override { return null_ ? nullptr : bytes_.get(); }
  int32_t GetSize() override { return static_cast<int32_t>(size_); }
  bool GetTime(int64_t* start, int64_t* stop) override {
    if (!hasTime) return false;
    *start = timeStart;
    *stop = timeStop;
    return true;
  }
  bool GetMediaTime(int64_t* start, int64_t* stop) override {
    if (!hasMediaTime) return false;
    *start = mediaStart;
    *stop = mediaStop;
    return true;
  }
  void SetTime(int64_t start, int64_t stop) override {
    hasTime = true;
    timeStart = start;
    timeStop = stop;
  }
  void SetMediaTime(int64_t start, int64_t stop) override {
    hasMediaTime = true;
    mediaStart = start;
    mediaStop = stop;
  }
  bool IsSyncPoint() override { return syncPoint; }
  void SetSyncPoint(bool v) override { syncPoint = v; }
  bool IsPreroll() override { return preroll; }
  void SetPreroll(bool v) override { preroll = v; }
  void SetDiscontinuity(bool v) override { discontinuity = v; }

  bool hasTime = false, hasMediaTime = false;
  int64_t timeStart = 0, timeStop = 0, mediaStart = 0, mediaStop = 0;
  bool syncPoint = false, preroll = false, discontinuity = false;

 private:
  size_t size_;
  bool null_;
  std::unique_ptr<uint8_t[]> bytes_;
};

}  // namespace corvantis::testing
