// Pictures decoded by stb (Debian's libstb-dev) into the filter's layout.
#include "tools/stb_decode.h"

#include <stb_image.h>

namespace corvantis::host {

// Reads the header first, so that the size is checked and the image allocated before the pixels
// are decoded. The caller's image is replaced only on success.
bool DecodeWithStb(const std::vector<uint8_t>& bytes, Image* image, std::string* error) {
  // stb takes the length as an int.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    *error = "picture file too large";
    return false;
  }
  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels)) {
    *error = "not a BMP, PNG or JPEG picture (" + std::string(stbi_failure_reason()) + ")";
    return false;
  }
  // A top-down BMP reports its height negative.
  if (height < 0 && height > -65536) height = -height;
  // Two channels are grey with alpha, four are colour with alpha; both become 4 bytes a pixel,
  // while plain grey and colour become 3.
  const int32_t bytesPerPixel = (channels == 2 || channels == 4) ? 4 : 3;
  Image decoded;
  if (!AllocateImage(width, height, bytesPerPixel, &decoded)) {
    *error = "picture size " + std::to_string(width) + " x " + std::to_string(height) +
             " is out of range";
    return false;
  }
  int w = 0, h = 0, c = 0;
  stbi_uc* rgba = stbi_load_from_memory(bytes.data(), length, &w, &h, &c, bytesPerPixel);
  // The target was sized from the header, so a decode of another size must not be copied into it.
  if (!rgba || w != width || h != height) {
    if (rgba) stbi_image_free(rgba);
    *error = "cannot decode the picture (" + std::string(stbi_failure_reason()) + ")";
    return false;
  }
  // Rows are stored bottom-up: with a height of 3, source row 0 lands in row 2.
  for (int32_t y = 0; y < height; ++y) {
    const stbi_uc* source = rgba + static_cast<size_t>(y) * width * bytesPerPixel;
    uint8_t* target =
        decoded.pixels.data() + static_cast<size_t>(height - 1 - y) * decoded.stride;
    for (int32_t x = 0; x < width; ++x) {
      const stbi_uc* s = source + x * bytesPerPixel;
      uint8_t* t = target + x * bytesPerPixel;
      // Red and blue change places: 10, 20, 30 becomes 30, 20, 10.
      t[0] = s[2];
      t[1] = s[1];
      t[2] = s[0];
      if (bytesPerPixel == 4) t[3] = s[3];
    }
  }
  stbi_image_free(rgba);
  decoded.hasAlpha = bytesPerPixel == 4;
  *image = std::move(decoded);
  return true;
}

}  // namespace corvantis::host
