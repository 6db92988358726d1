// The media sample operations the frame transform uses, and nothing more,
// so a plain buffer can stand in for the platform's sample in tests.
#pragma once

#include <cstdint>

namespace corvantis {

class FrameSample {
 public:
  // Address of the sample's buffer; null when it has none.
  virtual uint8_t* GetPointer() = 0;
  // Size of the buffer in bytes.
  virtual int32_t GetSize() = 0;
  // Start and stop time; false when the sample carries none. A start time
  // alone counts as a time (the stop is then start + 1).
  virtual bool GetTime(int64_t* start, int64_t* stop) = 0;
  virtual bool GetMediaTime(int64_t* start, int64_t* stop) = 0;
  virtual void SetTime(int64_t start, int64_t stop) = 0;
  virtual void SetMediaTime(int64_t start, int64_t stop) = 0;
  virtual bool IsSyncPoint() = 0;
  virtual void SetSyncPoint(bool value) = 0;
  virtual bool IsPreroll() = 0;
  virtual void SetPreroll(bool value) = 0;
  virtual void SetDiscontinuity(bool value) = 0;

 protected:
  ~FrameSample() = default;
};

}  // namespace corvantis
