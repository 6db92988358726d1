// Pictures decoded by stb (Debian's libstb-dev): PNG, JPEG and the BMP kinds
// our own reader does not take, into the filter's layout.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/image.h"

namespace corvantis::host {

// Decodes `bytes` into a bottom-up image, blue first: 4 bytes per pixel for
// pictures with alpha, else 3. On failure false with stb's reason in `error`
// and `image` untouched.
bool DecodeWithStb(const std::vector<uint8_t>& bytes, Image* image, std::string* error);

}  // namespace corvantis::host
