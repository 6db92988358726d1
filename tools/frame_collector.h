// A frame consumer that keeps the latest output frame as an image and
// counts the frames (with their times) that arrived.
#pragma once
#include <vector>

#include "tools/frame_sink.h"
#include "tools/image.h"

namespace corvantis::host {

class FrameCollector : public FrameConsumer {
 public:
  HRESULT OnFrame(const uint8_t* data, const FrameShape& shape, bool topDown, REFERENCE_TIME start,
                  REFERENCE_TIME stop, bool timed) override;

  int32_t Count() const { return count_; }
  // The latest frame: packed rows (stride = width x bytes per pixel).
  const Image& Latest() const { return latest_; }
  REFERENCE_TIME LatestStart() const { return start_; }
  REFERENCE_TIME LatestStop() const { return stop_; }
  bool LatestTimed() const { return timed_; }

 private:
  int32_t count_ = 0;
  Image latest_;
  REFERENCE_TIME start_ = 0;
  REFERENCE_TIME stop_ = 0;
  bool timed_ = false;
};

}  // namespace corvantis::host
