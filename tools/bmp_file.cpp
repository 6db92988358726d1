/*
 * Turns BMP bytes into an Image and back, entirely in memory. DecodeBmp checks the headers in an
 * order that keeps later reads and subtractions in range, then copies whole rows into a local
 * image and moves it to the caller last, so a refusal leaves the caller's image untouched.
 * EncodeBmp puts a 40-byte info header after the 14-byte file header and the pixels right behind
 * it.
 */
#include "tools/bmp_file.h"

#include <cstring>

namespace corvantis::host {
namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kBiRgb = 0;

// Joins the bytes one at a time, lowest first, so the machine's byte order does not matter and p
// need not be aligned: the pixel offset, for one, sits at byte 10. The bytes 54, 0, 0, 0 give 54.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t ReadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Writes into space that must already exist; out is not grown.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

bool LooksLikeBmp(const uint8_t* data, size_t size) {
  return size >= 2 && data[0] == 'B' && data[1] == 'M';
}

bool DecodeBmp(const uint8_t* data, size_t size, Image* image, std::string* error) {
  if (!LooksLikeBmp(data, size)) {
    *error = "not a BMP file";
    return false;
  }
  if (size < kFileHeaderBytes + kInfoHeaderBytes) {
    *error = "BMP file truncated in its headers";
    return false;
  }
  const uint32_t pixelOffset = ReadU32(data + 10);
  const uint8_t* info = data + kFileHeaderBytes;
  const uint32_t infoBytes = ReadU32(info);
  // size is at least 54 here, so the subtraction cannot wrap. Longer headers are accepted because
  // the fields read below all lie in the first 40 bytes.
  if (infoBytes < kInfoHeaderBytes || infoBytes > size - kFileHeaderBytes) {
    *error = "BMP info header has a bad size";
    return false;
  }
  const int32_t width = static_cast<int32_t>(ReadU32(info + 4));
  const int32_t rawHeight = static_cast<int32_t>(ReadU32(info + 8));
  const uint16_t planes = ReadU16(info + 12);
  const uint16_t bitCount = ReadU16(info + 14);
  const uint32_t compression = ReadU32(info + 16);
  if (planes != 1) {
    *error = "BMP file has a plane count other than 1";
    return false;
  }
  if (compression != kBiRgb) {
    *error = "BMP file is compressed (only uncompressed BI_RGB is read)";
    return false;
  }
  if (bitCount != 24 && bitCount != 32) {
    *error = "BMP file has " + std::to_string(bitCount) + " bits per pixel (24 or 32 are read)";
    return false;
  }
  // INT32_MIN has no positive counterpart; the range test below refuses it.
  const bool topDown = rawHeight < 0;
  const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
  if (width < 1 || width > 65535 || height < 1 || height > 65535) {
    *error = "BMP file has a bad size " + std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  const int32_t bytesPerPixel = bitCount / 8;
  Image decoded;
  if (!AllocateImage(width, static_cast<int32_t>(height), bytesPerPixel, &decoded)) {
    *error = "BMP picture too large";
    return false;
  }
  const uint64_t needed = static_cast<uint64_t>(decoded.stride) * static_cast<uint64_t>(height);
  // The offset is compared with size before being subtracted from it; otherwise an offset past the
  // end would wrap to a huge remainder and let a short file through.
  if (pixelOffset < kFileHeaderBytes + infoBytes || pixelOffset > size ||
      needed > size - pixelOffset) {
    *error = "BMP file truncated or its pixel offset is bad";
    return false;
  }
  const uint8_t* pixels = data + pixelOffset;
  const size_t rowBytes = static_cast<size_t>(decoded.stride);
  for (int32_t row = 0; row < decoded.height; ++row) {
    // Image rows are stored bottom first. In a top-down file of 3 rows, image row 0 therefore
    // comes from file row 2.
    const int32_t fileRow = topDown ? decoded.height - 1 - row : row;
    std::memcpy(decoded.pixels.data() + row * rowBytes, pixels + fileRow * rowBytes, rowBytes);
  }
  *image = std::move(decoded);
  return true;
}

std::vector<uint8_t> EncodeBmp(const Image& image) {
  const int32_t stride = AlignedStride(image.width, image.bytesPerPixel);
  const size_t rowBytes = static_cast<size_t>(image.width) * image.bytesPerPixel;
  const size_t pixelBytes = static_cast<size_t>(stride) * image.height;
  const size_t offset = kFileHeaderBytes + kInfoHeaderBytes;
  // The zeros stay in the row padding and in the header fields that are not set below.
  std::vector<uint8_t> out(offset + pixelBytes, 0);
  out[0] = 'B';
  out[1] = 'M';
  PutU32(out, 2, static_cast<uint32_t>(out.size()));
  PutU32(out, 10, static_cast<uint32_t>(offset));
  PutU32(out, 14, kInfoHeaderBytes);
  PutU32(out, 18, static_cast<uint32_t>(image.width));
  // A top-down frame stays top-down: its rows keep their order in the file.
  PutU32(out, 22, static_cast<uint32_t>(image.topDown ? -image.height : image.height));
  PutU16(out, 26, 1);
  PutU16(out, 28, static_cast<uint16_t>(image.bytesPerPixel * 8));
  PutU32(out, 30, kBiRgb);
  PutU32(out, 34, static_cast<uint32_t>(pixelBytes));
  PutU32(out, 38, 2835);  // 72 dpi
  PutU32(out, 42, 2835);
  for (int32_t fileRow = 0; fileRow < image.height; ++fileRow) {
    // A bottom-up file starts with the lowest row, so at a height of 5 file row 0 takes display
    // row 4.
    const uint8_t* row = image.DisplayRow(image.topDown ? fileRow : image.height - 1 - fileRow);
    // Copies the pixels without padding: 7 pixels of 24 bits fill 21 of the 24 bytes in a row.
    std::memcpy(out.data() + offset + static_cast<size_t>(fileRow) * stride, row, rowBytes);
  }
  return out;
}

}  // namespace corvantis::host
