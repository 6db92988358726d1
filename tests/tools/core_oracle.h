// What the filter must deliver for methods 10 and 11, computed by running
// the core's frame transform on plain buffers.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/image.h"

namespace corvantis::host::testing {

struct OracleRequest {
  int32_t outWidth;
  int32_t outHeight;
  int32_t flag;
  int32_t method;  // 10 or 11 (others need the platform back-ends)
  bool topDown;
};

// The output frame of the core for one input picture (bottom-up, rows
// 4-byte aligned, as the host feeds the filter), as an image whose rows are
// packed and whose orientation is that of the output frame.
Image CoreOutput(const Image& input, const OracleRequest& request);

// Every row in display order, top first, packed: what two images must share
// to show the same picture with the same bytes.
std::vector<uint8_t> DisplayBytes(const Image& image);

// A picture with a different value in nearly every byte, the fourth byte of a
// 32-bit pixel included (as alpha); `seed` makes pictures that differ from
// each other.
Image PatternImage(int32_t width, int32_t height, int32_t bytesPerPixel, uint32_t seed);

}  // namespace corvantis::host::testing
