#include "tests/hardening/soak/frame_oracle.h"

#include "core/frame_format.h"
#include "tests/filter/core_reference.h"

namespace corvantis::testing {
namespace {

// What a frame's buffer holds before the transform; the preparation clears
// it, so none of it may survive.
constexpr BYTE kStaleByte = 0xA5;

}  // namespace

int32_t InputFrameBytes(const InputFormat& input) {
  return InputStride(static_cast<uint16_t>(8 * input.bytesPerPixel), input.width) * input.height;
}

std::vector<BYTE> ExpectedFrame(const FilterModel& s, int32_t bytesPerPixel,
                                const std::vector<BYTE>& input) {
  // The output's pitch and buffer are the connection's, not the setup's.
  const FrameSetup setup = {s.input.bytesPerPixel, s.input.width, s.input.height, s.outWidth,
                            s.outHeight, 0, s.output.flip, s.flag, s.method};
  const GrantedOutput output = {bytesPerPixel, s.output.stride, s.output.bufferBytes};
  return CoreFrameInto(setup, output, input, true, kStaleByte);
}

}  // namespace corvantis::testing
