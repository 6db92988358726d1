/*
 * Copies each delivered frame into one reused image, so the pixels outlive the sample they came
 * in, and keeps the frame's orientation and times beside them.
 */
#include "tools/frame_collector.h"

#include <cstring>
#include <new>

namespace corvantis::host {

HRESULT FrameCollector::OnFrame(const uint8_t* data, const FrameShape& shape, bool topDown,
                                REFERENCE_TIME start, REFERENCE_TIME stop, bool timed) {
  const size_t rowBytes = static_cast<size_t>(shape.width) * static_cast<size_t>(shape.bytesPerPixel);
  const size_t bytes = rowBytes * static_cast<size_t>(shape.height);
  // Only the first frame of a size allocates.
  if (latest_.pixels.size() != bytes) {
    try {
      latest_.pixels.resize(bytes);
    } catch (const std::bad_alloc&) {
      // Leaves before any field changes: the failed frame is not counted and the image still
      // describes the previous one.
      return E_OUTOFMEMORY;
    }
  }
  std::memcpy(latest_.pixels.data(), data, bytes);
  latest_.width = shape.width;
  latest_.height = shape.height;
  latest_.bytesPerPixel = shape.bytesPerPixel;
  latest_.stride = static_cast<int32_t>(rowBytes);
  latest_.topDown = topDown;
  start_ = start;
  stop_ = stop;
  timed_ = timed;
  ++count_;
  return S_OK;
}

}  // namespace corvantis::host
