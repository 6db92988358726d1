#include "tests/tools/core_oracle.h"

#include <cstring>

#include "core/frame_format.h"
#include "core/frame_transform.h"

namespace corvantis::host::testing {
namespace {

class PlainSample : public FrameSample {
 public:
  PlainSample(uint8_t* data, int32_t size) : data_(data), size_(size) {}
  uint8_t* GetPointer() override { return data_; }
  int32_t GetSize() override { return size_; }
  bool GetTime(int64_t*, int64_t*) override { return false; }
  bool GetMediaTime(int64_t*, int64_t*) override { return false; }
  void SetTime(int64_t, int64_t) override {}
  void SetMediaTime(int64_t, int64_t) override {}
  bool IsSyncPoint() override { return true; }
  void SetSyncPoint(bool) override {}
  bool IsPreroll() override { return false; }
  void SetPreroll(bool) override {}
  void SetDiscontinuity(bool) override {}

 private:
  uint8_t* const data_;
  const int32_t size_;
};

// Methods 10 and 11 use no back-end resource.
class NoBackend : public ImagingBackend {
 public:
  void ReleaseBitmaps() override {}
  void CreateGdipBitmaps() override {}
  void CreateGdiBitmaps() override {}
  void GdiStretch(const uint8_t*, uint8_t*, int32_t, int32_t, bool) override {}
  void GdipDraw(const uint8_t*, uint8_t*, int32_t, int32_t) override {}
};

}  // namespace

Image CoreOutput(const Image& input, const OracleRequest& request) {
  TransformState state;
  state.settings.outWidth = request.outWidth;
  state.settings.outHeight = request.outHeight;
  state.settings.resizeFlag = request.flag;
  state.settings.method = request.method;
  const uint16_t bitCount = static_cast<uint16_t>(input.bytesPerPixel * 8);
  state.stream.inWidth = input.width;
  state.stream.inHeight = input.height;
  state.stream.inBitCount = bitCount;
  state.stream.inBiWidth = input.width;
  state.stream.bytesPerPixel = input.bytesPerPixel;
  state.stream.outStride = OutputStride(bitCount, request.outWidth);
  state.stream.flip = request.topDown;

  std::vector<uint8_t> in(input.pixels);
  Image out;
  out.width = request.outWidth;
  out.height = request.outHeight;
  out.bytesPerPixel = input.bytesPerPixel;
  out.stride = state.stream.outStride;
  out.topDown = request.topDown;
  out.pixels.assign(static_cast<size_t>(out.stride) * out.height, 0xA5);
  PlainSample inSample(in.data(), static_cast<int32_t>(in.size()));
  PlainSample outSample(out.pixels.data(), static_cast<int32_t>(out.pixels.size()));
  NoBackend backend;
  Transform(state, backend, inSample, outSample);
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
  uint32_t state = seed * 2654435761u + 12345u;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = image.MutableDisplayRow(y);
    for (int32_t i = 0; i < width * bytesPerPixel; ++i) {
      state = state * 1103515245u + 12345u;
      row[i] = static_cast<uint8_t>(state >> 24);
    }
  }
  return image;
}

}  // namespace corvantis::host::testing
