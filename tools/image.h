// A picture as the filter takes it: bottom-up rows in blue, green, red (and
// a fourth byte) order, each row padded to `stride` bytes.
#pragma once
#include <cstdint>
#include <vector>

namespace corvantis::host {

struct Image {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerPixel = 3;  // 3 or 4
  int32_t stride = 0;         // bytes from one row to the next
  bool topDown = false;       // row 0 is the top row (output frames only)
  // The fourth byte is alpha (a picture with an alpha channel), not padding.
  // A PNG is written with alpha only when this is set.
  bool hasAlpha = false;
  std::vector<uint8_t> pixels;

  // Address of the row shown at `displayRow` (0 is the top).
  const uint8_t* DisplayRow(int32_t displayRow) const {
    const int32_t bufferRow = topDown ? displayRow : height - 1 - displayRow;
    return pixels.data() + static_cast<size_t>(bufferRow) * static_cast<size_t>(stride);
  }
  uint8_t* MutableDisplayRow(int32_t displayRow) {
    return const_cast<uint8_t*>(DisplayRow(displayRow));
  }
};

// Whether a frame of this size may be held: 1 .. 65535 in each direction,
// 3 or 4 bytes per pixel, and not above the host's limit for one frame.
bool ImageFits(int32_t width, int32_t height, int32_t bytesPerPixel);

// Makes a bottom-up image with 4-byte aligned rows, every byte zero. False
// when the size does not fit (ImageFits) or the memory is not there.
bool AllocateImage(int32_t width, int32_t height, int32_t bytesPerPixel, Image* image);

}  // namespace corvantis::host
