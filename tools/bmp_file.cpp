// BMP files read and written: see bmp_file.h.
#include "tools/bmp_file.h"

#include "core/frame_format.h"

#include <cstdio>
#include <cstring>

#include "tools/stb_decode.h"

namespace corvantis::host {
namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiJpeg = 4;
constexpr uint32_t kBiPng = 5;
constexpr uint32_t kBiAlphaBitfields = 6;

// Builds the value byte by byte, lowest first, so the address need not be aligned; the caller must
// have made sure that four bytes are there.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t ReadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Overwrites four bytes already in `out` and never grows it, so the vector must reach at least to
// at + 4.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

std::string Hex(uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

// What the headers say, each field checked against the file's bytes.
struct BmpLayout {
  uint32_t infoBytes = 0;
  int32_t width = 0;
  int32_t height = 0;  // rows, positive
  bool topDown = false;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t masks[4] = {};     // red, green, blue, alpha (BI_BITFIELDS)
  size_t masksEnd = 0;        // where the headers and masks end
  uint32_t colours = 0;       // palette entries (bit counts up to 8)
  uint32_t pixelOffset = 0;
  uint64_t stride = 0;        // bytes a row in the file
};

bool Refuse(std::string* error, const std::string& reason) {
  *error = reason;
  return false;
}

// One run of 1 to 8 bits inside the pixel's `bits` (an alpha mask may be 0).
bool UsableMask(uint32_t mask, uint16_t bits, bool mayBeEmpty) {
  // An empty mask has no lowest bit for the steps below to work on, so it is settled here.
  if (mask == 0) return mayBeEmpty;
  // The test for 32 comes first because shifting a 32-bit value by 32 is undefined.
  if (bits < 32 && (mask >> bits) != 0) return false;
  // Isolates the lowest set bit. For 0x07E0 that is 0x0020, and the sum 0x0800 is a single bit, so
  // the mask is one run, 6 bits wide. For 0x0005 the sum is 6, which has two bits, so the split
  // mask is refused. A run that reaches bit 31 carries out and leaves 0, which passes.
  const uint32_t low = mask & (~mask + 1);
  const uint32_t carried = mask + low;  // one run carries into one bit (or out: 0)
  if ((carried & (carried - 1)) != 0) return false;
  int width = 0;
  for (uint32_t m = mask; m; m >>= 1) width += m & 1;
  return width <= 8;
}

// What a compression the file's pixels have makes the file, after "BMP file".
std::string CompressionText(uint32_t compression) {
  switch (compression) {
    case kBiRle8: return "is RLE8-compressed";
    case kBiRle4: return "is RLE4-compressed";
    case kBiJpeg: return "holds a JPEG picture";
    case kBiPng: return "holds a PNG picture";
    case kBiAlphaBitfields: return "has BI_ALPHABITFIELDS masks";
    default: return "has compression " + std::to_string(compression);
  }
}

// Checks run in the order that later reads depend on: a field is used in arithmetic only after the
// tests that bound it. The result is built in a local and copied out at the end, so a refusal
// leaves `layout` as it was.
bool ParseLayout(const uint8_t* data, size_t size, BmpLayout* layout, std::string* error) {
  if (!LooksLikeBmp(data, size)) return Refuse(error, "not a BMP file");
  // With 54 bytes present, the fixed fields read below are in range; the last of them, the colour
  // count, ends at byte 50.
  if (size < kFileHeaderBytes + kInfoHeaderBytes) {
    return Refuse(error, "BMP file truncated in its headers");
  }
  BmpLayout l;
  l.pixelOffset = ReadU32(data + 10);
  const uint8_t* info = data + kFileHeaderBytes;
  l.infoBytes = ReadU32(info);
  // Comes before the general size test, which would let 64 through and give 12 a vaguer reason.
  if (l.infoBytes == 12 || l.infoBytes == 64) {
    return Refuse(error, "BMP file has an OS/2 header of " + std::to_string(l.infoBytes) +
                             " bytes, which is not read");
  }
  // Subtracting from `size` is sound because it is at least 54 here.
  if (l.infoBytes < kInfoHeaderBytes || l.infoBytes > size - kFileHeaderBytes) {
    return Refuse(error, "BMP info header has a bad size");
  }
  l.width = static_cast<int32_t>(ReadU32(info + 4));
  const int32_t rawHeight = static_cast<int32_t>(ReadU32(info + 8));
  const uint16_t planes = ReadU16(info + 12);
  l.bitCount = ReadU16(info + 14);
  l.compression = ReadU32(info + 16);
  const uint32_t coloursUsed = ReadU32(info + 32);
  if (planes != 1) return Refuse(error, "BMP file has a plane count other than 1");
  // Precedes the bit count tests so that a compressed file is refused for its compression,
  // whatever its depth.
  if (l.compression != kBiRgb && l.compression != kBiBitfields) {
    return Refuse(error, "BMP file " + CompressionText(l.compression) + " (" +
                             std::to_string(l.bitCount) +
                             " bits per pixel), which is not read: only uncompressed files "
                             "and BI_BITFIELDS masks are");
  }
  const bool palette = l.bitCount == 1 || l.bitCount == 4 || l.bitCount == 8;
  if (l.compression == kBiRgb && !palette && l.bitCount != 16 && l.bitCount != 24 &&
      l.bitCount != 32) {
    return Refuse(error, "BMP file has " + std::to_string(l.bitCount) +
                             " bits per pixel (1, 4, 8, 16, 24 or 32 are read)");
  }
  if (l.compression == kBiBitfields && l.bitCount != 16 && l.bitCount != 32) {
    return Refuse(error, "BMP file has BI_BITFIELDS masks at " + std::to_string(l.bitCount) +
                             " bits per pixel (16 or 32 are read)");
  }
  // INT32_MIN has no positive counterpart; the range test below refuses it.
  l.topDown = rawHeight < 0;
  const int64_t height = l.topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
  // These limits also bound the arithmetic: at 32 bits a row takes at most 262140 bytes, and 65535
  // such rows come to about 17.2 billion, too much for 32 bits but well within 64.
  if (l.width < 1 || l.width > 65535 || height < 1 || height > 65535) {
    return Refuse(error, "BMP file has a bad size " + std::to_string(l.width) + " x " +
                             std::to_string(height));
  }
  l.height = static_cast<int32_t>(height);
  // Rounds the row's bits up to whole 32-bit words. A 24-bit row of 3 pixels has 72 bits, which
  // makes 3 words or 12 bytes; a 1-bit row of 33 pixels takes 2 words or 8 bytes.
  l.stride = (static_cast<uint64_t>(l.bitCount) * static_cast<uint64_t>(l.width) + 31) / 32 * 4;

  // Masks: inside a header of 52 bytes or more, after a 40-byte one.
  l.masksEnd = kFileHeaderBytes + l.infoBytes;
  if (l.compression == kBiBitfields) {
    if (l.infoBytes == 52 || l.infoBytes == 56) {
      return Refuse(error, "BMP file has BI_BITFIELDS masks in a header of " +
                               std::to_string(l.infoBytes) + " bytes, which is not read");
    }
    const uint8_t* masks = info + kInfoHeaderBytes;
    if (l.infoBytes == kInfoHeaderBytes) {
      // Masks after a 40-byte header are not counted in infoBytes, so they need a length check of
      // their own, and the end moves from byte 54 to 66.
      if (size < l.masksEnd + 12) return Refuse(error, "BMP file truncated in its colour masks");
      l.masksEnd += 12;
    }
    // With three masks read, the alpha entry keeps its initial 0, which UsableMask accepts for
    // alpha alone.
    for (int i = 0; i < (l.infoBytes == kInfoHeaderBytes ? 3 : 4); ++i) {
      l.masks[i] = ReadU32(masks + 4 * i);
    }
    const uint32_t* m = l.masks;
    const bool apart = (m[0] & m[1]) == 0 && (m[0] & m[2]) == 0 && (m[1] & m[2]) == 0 &&
                       ((m[0] | m[1] | m[2]) & m[3]) == 0;
    if (!apart || !UsableMask(m[0], l.bitCount, false) || !UsableMask(m[1], l.bitCount, false) ||
        !UsableMask(m[2], l.bitCount, false) || !UsableMask(m[3], l.bitCount, true)) {
      return Refuse(error, "BMP file has colour masks that are not read (red " + Hex(m[0]) +
                               ", green " + Hex(m[1]) + ", blue " + Hex(m[2]) + ", alpha " +
                               Hex(m[3]) + "): each must be one run of 1 to 8 bits of the " +
                               std::to_string(l.bitCount) + "-bit pixel, apart from the others");
    }
  }
  // The palette: entries of 4 bytes between the headers and the pixels.
  if (palette) {
    const uint32_t most = 1u << l.bitCount;
    if (coloursUsed > most) {
      return Refuse(error, "BMP file says its palette has " + std::to_string(coloursUsed) +
                               " colours, more than " + std::to_string(l.bitCount) +
                               " bits per pixel can name");
    }
    // A count of 0 means the full palette, for example 16 colours at 4 bits.
    l.colours = coloursUsed == 0 ? most : coloursUsed;
    // Counts the whole entries that fit before the pixels: a 4-bit file with its headers ending at
    // 54 and pixels at 118 has room for 16. The comparison comes first because the unsigned
    // subtraction would wrap when the offset lies too low.
    const uint64_t room =
        l.pixelOffset > l.masksEnd ? (static_cast<uint64_t>(l.pixelOffset) - l.masksEnd) / 4 : 0;
    if (room < l.colours) {
      return Refuse(error, "BMP file has " + std::to_string(l.bitCount) +
                               " bits per pixel but room for " + std::to_string(room) + " of its " +
                               std::to_string(l.colours) + " palette colours before its pixels");
    }
  }
  const uint64_t needed = l.stride * static_cast<uint64_t>(l.height);
  // The order of the tests matters: the offset is known to be within the file before it is
  // subtracted from `size`. Gaps before the pixels and bytes after them are allowed.
  if (l.pixelOffset < l.masksEnd + 4 * static_cast<uint64_t>(l.colours) || l.pixelOffset > size ||
      needed > size - l.pixelOffset) {
    return Refuse(error, "BMP file truncated or its pixel offset is bad");
  }
  *layout = l;
  return true;
}

// Our own reader: 24 and 32 bits, BI_RGB, bytes unchanged.
bool DecodeOwn(const uint8_t* data, const BmpLayout& l, Image* image, std::string* error) {
  Image decoded;
  if (!AllocateImage(l.width, l.height, l.bitCount / 8, &decoded)) {
    return Refuse(error, "BMP picture too large");
  }
  const uint8_t* pixels = data + l.pixelOffset;
  // The one row length steps through both the file and the image, and padding is copied along with
  // the pixels, so the stride from AllocateImage must equal l.stride.
  const size_t rowBytes = static_cast<size_t>(decoded.stride);
  for (int32_t row = 0; row < decoded.height; ++row) {
    // The image is stored bottom row first. For a top-down file of 5 rows, image row 0 therefore
    // comes from file row 4.
    const int32_t fileRow = l.topDown ? decoded.height - 1 - row : row;
    std::memcpy(decoded.pixels.data() + row * rowBytes, pixels + fileRow * rowBytes, rowBytes);
  }
  *image = std::move(decoded);
  return true;
}

// Every pixel of a palette file names one of its colours.
bool CheckPaletteIndices(const uint8_t* data, const BmpLayout& l, std::string* error) {
  // Reads without bounds checks, relying on ParseLayout having proved that stride times height
  // bytes follow the offset.
  const uint8_t* pixels = data + l.pixelOffset;
  const int bits = l.bitCount;
  for (int32_t row = 0; row < l.height; ++row) {
    const uint8_t* line = pixels + static_cast<size_t>(row) * l.stride;
    for (int32_t x = 0; x < l.width; ++x) {
      const size_t bit = static_cast<size_t>(x) * bits;
      // The leftmost pixel sits in the highest bits of a byte. At 4 bits, pixel 2 starts at bit 8
      // and is shifted down by 4, while pixel 3 starts at bit 12 and needs no shift.
      const uint32_t index = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      // Can only be true when the palette is shorter than the depth allows, such as index 9 in a
      // 4-bit file with 5 colours.
      if (index >= l.colours) {
        // Turns the file's row into one counted from the top of the picture for the message.
        const int32_t y = l.topDown ? row : l.height - 1 - row;
        return Refuse(error, "BMP pixel " + std::to_string(x) + "," + std::to_string(y) +
                                 " names colour " + std::to_string(index) + " of a palette of " +
                                 std::to_string(l.colours));
      }
    }
  }
  return true;
}

// The file as stb takes it: the headers and masks, the palette's colours and
// the pixels, each right after the one before (stb reads a palette's length
// from the pixel offset, and wants the pixels of other kinds straight after
// the headers).
std::vector<uint8_t> CompactFile(const uint8_t* data, const BmpLayout& l) {
  const size_t paletteBytes = 4 * static_cast<size_t>(l.colours);
  const size_t pixelBytes = static_cast<size_t>(l.stride) * static_cast<size_t>(l.height);
  // Copies up to the last palette colour and then only the pixel rows, which drops gaps between
  // them and trailing data.
  std::vector<uint8_t> file(data, data + l.masksEnd + paletteBytes);
  file.insert(file.end(), data + l.pixelOffset, data + l.pixelOffset + pixelBytes);
  // The size and pixel offset must be rewritten to match the shorter file. With a 40-byte header
  // and 2 colours, the pixels start at 54 + 8 = 62.
  PutU32(file, 2, static_cast<uint32_t>(file.size()));
  PutU32(file, 10, static_cast<uint32_t>(l.masksEnd + paletteBytes));
  return file;
}

std::string KindOf(const BmpLayout& l) {
  std::string kind = std::to_string(l.bitCount) + "-bit ";
  if (l.compression == kBiBitfields) return kind + "BI_BITFIELDS BMP";
  if (l.colours > 0) return kind + "palette BMP";
  return kind + "BMP";
}

}  // namespace

// The length test comes first, so an empty buffer is never read.
bool LooksLikeBmp(const uint8_t* data, size_t size) {
  return size >= 2 && data[0] == 'B' && data[1] == 'M';
}

// ParseLayout has to succeed first, because the steps after it index the data by the layout
// without checking bounds again.
bool DecodeBmp(const uint8_t* data, size_t size, Image* image, std::string* error) {
  BmpLayout layout;
  if (!ParseLayout(data, size, &layout, error)) return false;
  if (layout.compression == kBiRgb && (layout.bitCount == 24 || layout.bitCount == 32)) {
    return DecodeOwn(data, layout, image, error);
  }
  // Done before stb sees the file, so an index beyond the palette is reported with its pixel's
  // position.
  if (layout.colours > 0 && !CheckPaletteIndices(data, layout, error)) return false;
  std::string reason;
  if (!DecodeWithStb(CompactFile(data, layout), image, &reason)) {
    return Refuse(error, "cannot decode the " + KindOf(layout) + " (" + reason + ")");
  }
  return true;
}

std::vector<uint8_t> EncodeBmp(const Image& image) {

  const int32_t stride = DibStride(8 * image.bytesPerPixel, image.width);
  const size_t rowBytes = static_cast<size_t>(image.width) * image.bytesPerPixel;
  const size_t pixelBytes = static_cast<size_t>(stride) * image.height;
  const size_t offset = kFileHeaderBytes + kInfoHeaderBytes;
  // Allocated at full size, since the Put functions do not extend it, and zeroed, which supplies
  // the row padding. A 7 x 5 image of 3 bytes a pixel has a stride of 24 and gives 54 + 120 = 174
  // bytes.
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
  // The field counts pixels per metre, and 72 / 0.0254 rounds to 2835.
  PutU32(out, 38, 2835);  // 72 dpi
  PutU32(out, 42, 2835);
  for (int32_t fileRow = 0; fileRow < image.height; ++fileRow) {
    // A bottom-up file begins with the lowest row, so file row 0 takes display row height - 1.
    const uint8_t* row = image.DisplayRow(image.topDown ? fileRow : image.height - 1 - fileRow);
    // Only the pixel bytes are copied; whatever the image holds in its own padding stays out of
    // the file.
    std::memcpy(out.data() + offset + static_cast<size_t>(fileRow) * stride, row, rowBytes);
  }
  return out;
}

}  // namespace corvantis::host
