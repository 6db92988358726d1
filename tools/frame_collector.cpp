/*
 * Copies each arriving frame into one reused image, because the caller's buffer is only borrowed
 * for the call, and records its times beside it.
 */
#include "tools/frame_collector.h"

#include <cstring>
#include <new>

namespace corvantis::host {

HRESULT FrameCollector::OnFrame(const uint8_t* data, int32_t rowBytes, int32_t height,
                                bool topDown, REFERENCE_TIME start, REFERENCE_TIME stop,
                                bool timed) {
  // The remainder test keeps the width exact: 900 bytes at 3 per pixel give 300 pixels.
  if (rowBytes <= 0 || height <= 0 || rowBytes % bytesPerPixel_ != 0) return E_UNEXPECTED;
  const size_t bytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(height);
  // Only the first frame of a size allocates.
  if (latest_.pixels.size() != bytes) {
    try {
      latest_.pixels.resize(bytes);
    } catch (const std::bad_alloc&) {
      // The exception becomes an HRESULT so that it does not unwind through the delivering filter.
      return E_OUTOFMEMORY;
    }
  }
  std::memcpy(latest_.pixels.data(), data, bytes);
  latest_.width = rowBytes / bytesPerPixel_;
  latest_.height = height;
  latest_.bytesPerPixel = bytesPerPixel_;
  latest_.stride = rowBytes;
  latest_.topDown = topDown;
  start_ = start;
  stop_ = stop;
  timed_ = timed;
  ++count_;
  return S_OK;
}

}  // namespace corvantis::host
