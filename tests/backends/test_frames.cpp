/*
 * Makes test input that can be recognised after scaling, and inspects the result. RowColour ties a
 * row number to a colour; StripedPicture paints with it, and SourceRowsOf reads each output row's
 * colour back through RowOfColour to tell which input row it shows. Colours are unique only for
 * rows 0 to 255, because the blue byte carries the row number. GuardedBuffer sets its bytes
 * against an inaccessible page, so an overrun faults at once.
 */
#include "tests/backends/test_frames.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace corvantis::testing {
namespace {

constexpr uint8_t kFrontMarker = 0x5c;

size_t PageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

}  // namespace

Bytes NoisePicture(int32_t size, uint32_t seed) {
  Bytes bytes(static_cast<size_t>(size));
  uint32_t state = seed * 2654435761u + 1;
  for (uint8_t& b : bytes) {
    state = state * 1664525u + 1013904223u;
    // Takes the top byte because the low bits of this kind of generator repeat after few steps.
    b = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

Colour RowColour(int32_t row) {
  return Colour{static_cast<uint8_t>(row), static_cast<uint8_t>(255 - row),
                static_cast<uint8_t>(row * 3 + 17)};
}

// Blue proposes the row and the other two bytes must confirm it: {10, 245, 47} gives 10, {10, 245,
// 48} gives -1.
int32_t RowOfColour(const Colour& c) {
  const int32_t row = c.b;
  return RowColour(row) == c ? row : -1;
}

Bytes StripedPicture(int32_t width, int32_t height, int32_t bytesPerPixel) {
  const int32_t stride = AlignedStride(bytesPerPixel, width);
  Bytes bytes(static_cast<size_t>(stride) * height, 0);
  for (int32_t y = 0; y < height; ++y) {
    const Colour c = RowColour(y);
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = &bytes[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * bytesPerPixel];
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  }
  return bytes;
}

// A negative height, meaning top-down, stays in biHeight, but the image size uses its absolute
// value: 5 by -2 at 24 bits gives 16 * 2 = 32.
BITMAPINFOHEADER RgbHeader(int32_t width, int32_t height, uint16_t bitCount) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bitCount;
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<DWORD>(AlignedStride(bitCount / 8, width) * (height < 0 ? -height : height));
  return h;
}

GuardedBuffer::GuardedBuffer(int32_t size, uint8_t fill) : size_(size < 0 ? 0 : size) {
  const size_t page = PageSize();
  // The extra page leaves at least one full page of marker in front, even when the size fills its
  // pages exactly. With 4096-byte pages, 100 bytes give a usable size of 8192 and data_ at offset
  // 8092.
  const size_t usable = (static_cast<size_t>(size_) + page - 1) / page * page + page;
  region_ = static_cast<uint8_t*>(
      VirtualAlloc(nullptr, usable + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!region_) return;
  DWORD old = 0;
  VirtualProtect(region_ + usable, page, PAGE_NOACCESS, &old);
  data_ = region_ + usable - size_;
  front_ = usable - size_;
  std::memset(region_, kFrontMarker, front_);
  std::memset(data_, fill, static_cast<size_t>(size_));
}

GuardedBuffer::~GuardedBuffer() {
  if (region_) VirtualFree(region_, 0, MEM_RELEASE);
}

void GuardedBuffer::Write(const Bytes& bytes) {
  std::memcpy(data_, bytes.data(), std::min(bytes.size(), static_cast<size_t>(size_)));
}

Bytes GuardedBuffer::Read() const { return Bytes(data_, data_ + size_); }

bool GuardedBuffer::FrontIntact() const {
  return std::all_of(region_, region_ + front_, [](uint8_t b) { return b == kFrontMarker; });
}

std::string FirstDifference(const Bytes& actual, const Bytes& expected, int32_t stride) {
  if (actual.size() != expected.size()) {
    return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
  }
  for (size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] == expected[i]) continue;
    // With stride 12, index 29 is reported as row 2 byte 5.
    return "first difference at row " + std::to_string(i / stride) + " byte " +
           std::to_string(i % stride) + ": " + std::to_string(actual[i]) + " instead of " +
           std::to_string(expected[i]);
  }
  return "equal";
}

std::set<int32_t> SourceRowsOf(const Bytes& frame, int32_t width, int32_t height,
                               int32_t stride) {
  std::set<int32_t> sources;
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* p = &frame[static_cast<size_t>(row) * stride];
    const Colour c{p[0], p[1], p[2]};
    for (int32_t x = 1; x < width; ++x) {
      if (!(Colour{p[3 * x], p[3 * x + 1], p[3 * x + 2]} == c)) {
        ADD_FAILURE() << "row " << row << " not flat";
        return {};
      }
    }
    const int32_t source = RowOfColour(c);
    if (source < 0) {
      ADD_FAILURE() << "output row " << row << " is no source row";
      return {};
    }
    // A source row repeated by enlarging is kept once.
    sources.insert(source);
  }
  return sources;
}

}  // namespace corvantis::testing
