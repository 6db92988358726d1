#include "tests/filter/core_reference.h"

#include "core/frame_format.h"
#include "core/frame_transform.h"

namespace corvantis::testing {
namespace {

// A sample over a plain buffer with no times and no marks.
class BufferFrame final : public FrameSample {
 public:
  explicit BufferFrame(std::vector<BYTE>& bytes) : bytes_(bytes) {}
  uint8_t* GetPointer() override { return bytes_.data(); }
  int32_t GetSize() override { return static_cast<int32_t>(bytes_.size()); }
  bool GetTime(int64_t*, int64_t*) override { return false; }
  bool GetMediaTime(int64_t*, int64_t*) override { return false; }
  void SetTime(int64_t, int64_t) override {}
  void SetMediaTime(int64_t, int64_t) override {}
  bool IsSyncPoint() override { return false; }
  void SetSyncPoint(bool) override {}
  bool IsPreroll() override { return false; }
  void SetPreroll(bool) override {}
  void SetDiscontinuity(bool) override {}

 private:
  std::vector<BYTE>& bytes_;
};

// The oracle covers the core's own scalers only.
class NoBackend final : public ImagingBackend {
 public:
  void ReleaseBitmaps() override {}
  void CreateGdipBitmaps() override {}
  void CreateGdiBitmaps() override {}
  void GdiStretch(const uint8_t*, uint8_t*, int32_t, int32_t, bool) override {}
  void GdipDraw(const uint8_t*, uint8_t*, int32_t, int32_t) override {}
};

}  // namespace

int32_t InputStrideOf(const FrameSetup& s) {
  return InputStride(static_cast<uint16_t>(8 * s.bytesPerPixel), s.inWidth);
}

int32_t InputBytesOf(const FrameSetup& s) { return InputStrideOf(s) * s.inHeight; }

int32_t OutputStrideOf(const FrameSetup& s) { return s.bytesPerPixel * s.outBiWidth; }

int32_t OutputBytesOf(const FrameSetup& s) { return OutputStrideOf(s) * s.outHeight; }

std::vector<BYTE> PatternFrame(int32_t bytes, int seed) {
  std::vector<BYTE> frame(static_cast<size_t>(bytes));
  for (size_t i = 0; i < frame.size(); ++i) {
    frame[i] = static_cast<BYTE>(1 + (i * 37 + static_cast<size_t>(seed) * 101) % 251);
  }
  return frame;
}

std::vector<BYTE> CoreFrame(const FrameSetup& s, const std::vector<BYTE>& input, bool prepares,
                            BYTE fill) {
  TransformState state;
  state.settings.outWidth = s.outWidth;
  state.settings.outHeight = s.outHeight;
  state.settings.resizeFlag = s.flag;
  state.settings.method = s.method;
  state.stream.inWidth = s.inWidth;
  state.stream.inHeight = s.inHeight;
  state.stream.inBitCount = static_cast<uint16_t>(8 * s.bytesPerPixel);
  state.stream.inBiWidth = s.inWidth;
  state.stream.bytesPerPixel = s.bytesPerPixel;
  state.stream.outStride = OutputStrideOf(s);
  state.stream.flip = s.flip;

  NoBackend backend;
  PrepareResize(state, backend);
  state.prepareNeeded = prepares;
  std::vector<BYTE> in = input;
  std::vector<BYTE> out(static_cast<size_t>(OutputBytesOf(s)), fill);
  BufferFrame inFrame(in);
  BufferFrame outFrame(out);
  Transform(state, backend, inFrame, outFrame);
  return out;
}

}  // namespace corvantis::testing
