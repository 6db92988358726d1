// Frames, buffers and headers of the back-end tests: small pictures whose
// bytes are all different, pictures whose rows can be told apart, and
// buffers that fault on the first byte past their end.
#pragma once

#include <windows.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace corvantis::testing {

using Bytes = std::vector<uint8_t>;

// Bytes between rows of a DIB or GDI+ bitmap, and of a packed output frame.
inline int32_t AlignedStride(int32_t bytesPerPixel, int32_t width) {
  return (bytesPerPixel * width + 3) / 4 * 4;
}
inline int32_t PackedStride(int32_t bytesPerPixel, int32_t width) { return bytesPerPixel * width; }

// `size` pseudo-random bytes, the same for the same seed.
Bytes NoisePicture(int32_t size, uint32_t seed);

// A bottom-up picture in which buffer row r is one flat colour that no other
// row has: every pixel's first three bytes are RowColour(r).
Bytes StripedPicture(int32_t width, int32_t height, int32_t bytesPerPixel);
struct Colour {
  uint8_t b, g, r;
  bool operator==(const Colour& o) const { return b == o.b && g == o.g && r == o.r; }
};
Colour RowColour(int32_t row);
// The row whose colour `c` is, or -1.
int32_t RowOfColour(const Colour& c);
// The source rows a frame of StripedPicture rows shows, one per output row
// of a 24-bit frame; empty (with a test failure) when a row is not flat or
// not of any source row.
std::set<int32_t> SourceRowsOf(const Bytes& frame, int32_t width, int32_t height,
                               int32_t stride);

// A 40-byte header of an uncompressed RGB bitmap.
BITMAPINFOHEADER RgbHeader(int32_t width, int32_t height, uint16_t bitCount);

// `size` bytes that end exactly where a PAGE_NOACCESS page begins, so that
// any read or write past them faults. The bytes before them in the same
// pages hold a marker, so a write in front of them shows too.
class GuardedBuffer {
 public:
  GuardedBuffer(int32_t size, uint8_t fill);
  ~GuardedBuffer();
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* data() const { return data_; }
  int32_t size() const { return size_; }
  // The first min(size, bytes.size()) bytes become `bytes`.
  void Write(const Bytes& bytes);
  Bytes Read() const;
  // True while nobody wrote in front of the buffer.
  bool FrontIntact() const;

 private:
  uint8_t* region_ = nullptr;
  uint8_t* data_ = nullptr;
  int32_t size_;
  size_t front_ = 0;
};

// The first row and byte at which two frames differ, for failure messages.
std::string FirstDifference(const Bytes& actual, const Bytes& expected, int32_t stride);

}  // namespace corvantis::testing
