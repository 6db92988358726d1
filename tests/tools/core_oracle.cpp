/*
 * Computes expected frames for the host tests and makes the pictures they start from. CoreOutput
 * maps an Image and a request onto the core's frame setup; DisplayBytes and PatternImage go
 * through display rows, so storage order and row padding do not affect them.
 */
#include "tests/tools/core_oracle.h"

#include "tests/filter/core_reference.h"

namespace corvantis::host::testing {

Image CoreOutput(const Image& input, const OracleRequest& request) {
  // Only the output's orientation is passed on; input.topDown is not looked at.
  const corvantis::testing::FrameSetup setup = {
      input.bytesPerPixel, input.width,     input.height, request.outWidth, request.outHeight,
      request.outWidth,    request.topDown, request.flag, request.method};
  Image out;
  out.width = request.outWidth;
  out.height = request.outHeight;
  out.bytesPerPixel = input.bytesPerPixel;
  out.stride = corvantis::testing::OutputStrideOf(setup);
  out.topDown = request.topDown;
  // A new stream's first frame: the core prepares and clears over the fill.
  out.pixels = corvantis::testing::CoreFrame(setup, input.pixels, true, 0xA5);
  return out;
}

std::vector<uint8_t> DisplayBytes(const Image& image) {
  const size_t rowBytes = static_cast<size_t>(image.width) * image.bytesPerPixel;
  std::vector<uint8_t> bytes;
  bytes.reserve(rowBytes * image.height);
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = image.DisplayRow(y);
    bytes.insert(bytes.end(), row, row + rowBytes);
  }
  return bytes;
}

Image PatternImage(int32_t width, int32_t height, int32_t bytesPerPixel, uint32_t seed) {
  Image image;
  AllocateImage(width, height, bytesPerPixel, &image);
  // Its fourth byte is alpha to a PNG file, so that one keeps it too.
  image.hasAlpha = bytesPerPixel == 4;
  uint32_t state = seed * 2654435761u + 12345u;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = image.MutableDisplayRow(y);
    for (int32_t i = 0; i < width * bytesPerPixel; ++i) {
      state = state * 1103515245u + 12345u;
      // The top byte is used because the low bits of such a generator repeat quickly: its lowest
      // byte has a period of at most 256.
      row[i] = static_cast<uint8_t>(state >> 24);
    }
  }
  return image;
}

}  // namespace corvantis::host::testing
