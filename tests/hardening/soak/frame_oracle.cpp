#include "tests/hardening/soak/frame_oracle.h"

#include "core/frame_format.h"
#include "core/frame_transform.h"

namespace corvantis::testing {
namespace {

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

// Only the core's own paths are compared byte for byte.
class NoBackend final : public ImagingBackend {
 public:
  void ReleaseBitmaps() override {}
  void CreateGdipBitmaps() override {}
  void CreateGdiBitmaps() override {}
  void GdiStretch(const uint8_t*, uint8_t*, int32_t, int32_t, bool) override {}
  void GdipDraw(const uint8_t*, uint8_t*, int32_t, int32_t) override {}
};

// What a frame's buffer holds before the transform; the preparation clears
// it, so none of it may survive.
constexpr BYTE kStaleByte = 0xA5;

}  // namespace

int32_t InputFrameBytes(const InputFormat& input) {
  return InputStride(static_cast<uint16_t>(8 * input.bytesPerPixel), input.width) * input.height;
}

std::vector<BYTE> ExpectedFrame(const FilterModel& s, int32_t bytesPerPixel,
                                const std::vector<BYTE>& input) {
  TransformState state;
  state.settings.outWidth = s.outWidth;
  state.settings.outHeight = s.outHeight;
  state.settings.resizeFlag = s.flag;
  state.settings.method = s.method;
  state.stream.inWidth = s.input.width;
  state.stream.inHeight = s.input.height;
  state.stream.inBitCount = static_cast<uint16_t>(8 * s.input.bytesPerPixel);
  state.stream.inBiWidth = s.input.width;
  state.stream.bytesPerPixel = bytesPerPixel;
  state.stream.outStride = s.output.stride;
  state.stream.flip = s.output.flip;
  state.prepareNeeded = true;

  NoBackend backend;
  std::vector<BYTE> in = input;
  std::vector<BYTE> out(static_cast<size_t>(s.output.bufferBytes), kStaleByte);
  BufferFrame inFrame(in);
  BufferFrame outFrame(out);
  Transform(state, backend, inFrame, outFrame);
  return out;
}

}  // namespace corvantis::testing
