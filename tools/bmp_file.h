// BMP files: uncompressed 24- and 32-bit BI_RGB files read and written byte
// for byte by our own code (the pixel bytes, the fourth byte of a 32-bit
// pixel included, pass unchanged); 16- and 32-bit BI_BITFIELDS, 16-bit BI_RGB
// and 1-, 4- and 8-bit palette files checked here and decoded by stb; every
// other kind refused with a reason that names it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/image.h"

namespace corvantis::host {

// True when the bytes start like a BMP file ("BM").
bool LooksLikeBmp(const uint8_t* data, size_t size);

// Reads a BMP file held in memory into a bottom-up image (a top-down file is
// turned over). Every size, offset, mask and palette index read from the
// file is checked against the data before any pixel is read; on failure
// returns false with a one-line reason in `error` and `image` untouched.
bool DecodeBmp(const uint8_t* data, size_t size, Image* image, std::string* error);

// A BI_RGB file of the image's bit depth and orientation (a top-down image
// gives a negative height and its rows top first), each row padded to 4
// bytes with zeros.
std::vector<uint8_t> EncodeBmp(const Image& image);

}  // namespace corvantis::host
