// A media sample over a plain buffer that logs every call made on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/frame_sample.h"

namespace corvantis::testing {

// Stands in for a real sample by keeping its state in public fields and noting each interface call
// in a log. Tests set up and inspect the fields directly, which adds no entries, so the log holds
// just what the code under test asked for. Two samples can share one log, which then shows the
// order of calls across both.
class FakeSample final : public FrameSample {
 public:
  // The buffer is exactly `size` bytes, so the sanitizer sees any overrun.
  FakeSample(std::string name, size_t size, std::vector<std::string>* log)
      : bytes(size), name_(std::move(name)), log_(log) {}

  uint8_t* GetPointer() override { Log("GetPointer"); return bytes.empty() ? nullptr : bytes.data(); }
  // Zero counts as a claimed size; a negative value selects the real one.
  int32_t GetSize() override { Log("GetSize"); return reportedSize >= 0 ? reportedSize : int32_t(bytes.size()); }
  bool GetTime(int64_t* start, int64_t* stop) override {
    Log("GetTime");
    // The call is logged even when there is no time, and the caller's variables then stay
    // untouched.
    if (!hasTime) return false;
    *start = timeStart;
    *stop = timeStop;
    return true;
  }
  bool GetMediaTime(int64_t* start, int64_t* stop) override {
    Log("GetMediaTime");
    if (!hasMediaTime) return false;
    *start = mediaStart;
    *stop = mediaStop;
    return true;
  }
  void SetTime(int64_t start, int64_t stop) override {
    Log("SetTime");
    hasTime = true;
    timeStart = start;
    timeStop = stop;
  }
  void SetMediaTime(int64_t start, int64_t stop) override {
    Log("SetMediaTime");
    hasMediaTime = true;
    mediaStart = start;
    mediaStop = stop;
  }
  bool IsSyncPoint() override { Log("IsSyncPoint"); return syncPoint; }
  void SetSyncPoint(bool v) override { Log("SetSyncPoint"); syncPoint = v; }
  bool IsPreroll() override { Log("IsPreroll"); return preroll; }
  void SetPreroll(bool v) override { Log("SetPreroll"); preroll = v; }
  void SetDiscontinuity(bool v) override { Log("SetDiscontinuity"); discontinuity = v; }

  std::vector<uint8_t> bytes;
  int32_t reportedSize = -1;  // >= 0: what GetSize claims instead of the real size
  bool hasTime = false, hasMediaTime = false;
  int64_t timeStart = 0, timeStop = 0, mediaStart = 0, mediaStop = 0;
  bool syncPoint = false, preroll = false, discontinuity = false;

 private:
  void Log(const char* op) {
    // Entries read like "in.GetTime". A null log turns recording off.
    if (log_) log_->push_back(name_ + "." + op);
  }
  std::string name_;
  // Not owned: the log must outlive the calls made on the sample.
  std::vector<std::string>* log_;
};

}  // namespace corvantis::testing
