/*
 * Turns a FrameSetup into the core's TransformState, runs Transform over plain memory and returns
 * the resulting output buffer. CoreFrame derives a packed output layout from the setup and hands
 * it to CoreFrameInto, which does the work for both.
 */
#include "tests/filter/core_reference.h"

#include "core/frame_format.h"
#include "core/frame_transform.h"

namespace corvantis::testing {

int32_t InputStrideOf(const FrameSetup& s) {
  return InputStride(static_cast<uint16_t>(8 * s.bytesPerPixel), s.inWidth);
}

int32_t InputBytesOf(const FrameSetup& s) { return InputStrideOf(s) * s.inHeight; }

int32_t OutputStrideOf(const FrameSetup& s) { return s.bytesPerPixel * s.outBiWidth; }

int32_t OutputBytesOf(const FrameSetup& s) { return OutputStrideOf(s) * s.outHeight; }

std::vector<BYTE> PatternFrame(int32_t bytes, int seed) {
  std::vector<BYTE> frame(static_cast<size_t>(bytes));
  for (size_t i = 0; i < frame.size(); ++i) {
    // The remainder is 0 to 250, so the byte is 1 to 251. With seed 1 the frame starts 102, 139:
    // each step adds 37 modulo 251, so neighbours differ.
    frame[i] = static_cast<BYTE>(1 + (i * 37 + static_cast<size_t>(seed) * 101) % 251);
  }
  return frame;
}

std::vector<BYTE> CoreFrame(const FrameSetup& s, const std::vector<BYTE>& input, bool prepares,
                            BYTE fill) {
  return CoreFrameInto(s, {s.bytesPerPixel, OutputStrideOf(s), OutputBytesOf(s)}, input,
                       prepares, fill);
}

std::vector<BYTE> CoreFrameInto(const FrameSetup& s, const GrantedOutput& output,
                                const std::vector<BYTE>& input, bool prepares, BYTE fill) {
  TransformState state;
  state.settings.outWidth = s.outWidth;
  state.settings.outHeight = s.outHeight;
  state.settings.resizeFlag = s.flag;
  state.settings.method = s.method;
  state.stream.inWidth = s.inWidth;
  state.stream.inHeight = s.inHeight;
  state.stream.inBitCount = static_cast<uint16_t>(8 * s.bytesPerPixel);
  state.stream.inBiWidth = s.inWidth;
  // The output's pixel size, while inBitCount above stays that of the input; the two may differ
  // when called with a GrantedOutput of its own.
  state.stream.bytesPerPixel = output.bytesPerPixel;
  state.stream.outStride = output.stride;
  state.stream.flip = s.flip;

  NoBackend backend;
  // A frame that prepares makes the plan itself; one that does not runs
  // the plan made before it.
  if (!prepares) PrepareResize(state, backend);
  // Assigned after the explicit PrepareResize, so Transform sees the caller's choice whatever that
  // call did to the flag.
  state.prepareNeeded = prepares;
  // Copied because BufferFrame takes a mutable pointer, which the const input cannot give.
  std::vector<BYTE> in = input;
  std::vector<BYTE> out(static_cast<size_t>(output.bufferBytes), fill);
  BufferFrame inFrame(in.data(), static_cast<int32_t>(in.size()));
  BufferFrame outFrame(out.data(), static_cast<int32_t>(out.size()));
  Transform(state, backend, inFrame, outFrame);
  return out;
}

}  // namespace corvantis::testing
