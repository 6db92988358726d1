/*
 * Checks picture sizes against fixed limits and allocates zeroed, bottom-up pixel storage for
 * those that pass.
 */
#include "tools/image.h"

#include "core/frame_format.h"

#include <new>

namespace corvantis::host {

// The largest picture the host takes: 512 MiB of pixels.
constexpr uint64_t kMaxImageBytes = 512ull << 20;

bool ImageFits(int32_t width, int32_t height, int32_t bytesPerPixel) {
  if (width < 1 || width > 65535 || height < 1 || height > 65535) return false;
  if (bytesPerPixel != 3 && bytesPerPixel != 4) return false;
  const int32_t stride = DibStride(8 * bytesPerPixel, width);
  // The product needs 64 bits. At 65535 pixels of 4 bytes a row takes 262140 bytes, so 2048 rows
  // fit and 2049 do not.
  return static_cast<uint64_t>(stride) * static_cast<uint64_t>(height) <= kMaxImageBytes;
}

bool AllocateImage(int32_t width, int32_t height, int32_t bytesPerPixel, Image* image) {
  if (!ImageFits(width, height, bytesPerPixel)) return false;
  const int32_t stride = DibStride(8 * bytesPerPixel, width);
  const uint64_t bytes = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
  std::vector<uint8_t> pixels;
  try {
    pixels.assign(static_cast<size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  image->width = width;
  image->height = height;
  image->bytesPerPixel = bytesPerPixel;
  image->stride = stride;
  image->topDown = false;
  // The buffer is built apart and swapped in last, so a failed allocation leaves the caller's
  // image untouched.
  image->pixels.swap(pixels);
  return true;
}

}  // namespace corvantis::host
