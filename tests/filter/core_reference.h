// What the pixel core makes of one frame, computed without the filter: the
// oracle that filter and graph frames are compared with, byte for byte.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "core/frame_sample.h"
#include "core/imaging_backend.h"
#include "tests/core/buffer_frame.h"

namespace corvantis::testing {

// One stream as the filter sees it once both pins are connected.
struct FrameSetup {
  int32_t bytesPerPixel;  // 3 (RGB24) or 4 (RGB32)
  int32_t inWidth;
  int32_t inHeight;       // bottom-up input, rows 4-byte aligned
  int32_t outWidth;       // the output size setting
  int32_t outHeight;
  int32_t outBiWidth;     // biWidth of the accepted output type: the row pitch
  bool flip;              // the accepted output type is top-down
  int32_t flag;
  int32_t method;
};

// Bytes of one input row (4-byte aligned) and of one whole input frame.
int32_t InputStrideOf(const FrameSetup& setup);
int32_t InputBytesOf(const FrameSetup& setup);
// Bytes of one output row (packed) and of the buffer the filter asks for.
int32_t OutputStrideOf(const FrameSetup& setup);
int32_t OutputBytesOf(const FrameSetup& setup);

// An input frame whose bytes differ from their neighbours and from those of
// frames with another seed; no byte is zero, so a cleared byte shows.
std::vector<BYTE> PatternFrame(int32_t bytes, int seed);

// The output buffer after the core's transform of `input`: the buffer starts
// as `fill` bytes; with `prepares` the frame is the first after a change (the
// core clears the buffer first), otherwise it reuses a prepared plan.
std::vector<BYTE> CoreFrame(const FrameSetup& setup, const std::vector<BYTE>& input,
                            bool prepares, BYTE fill);

// The output side of a stream where it is not the one a FrameSetup
// describes: the pixel size the filter scales at (that of the input in a
// FrameSetup), the row pitch and the bytes of the buffer the connection
// granted.
struct GrantedOutput {
  int32_t bytesPerPixel;
  int32_t stride;
  int32_t bufferBytes;
};

// CoreFrame into that output; `setup` gives the input, the settings and
// the orientation (its outBiWidth is not read).
std::vector<BYTE> CoreFrameInto(const FrameSetup& setup, const GrantedOutput& output,
                                const std::vector<BYTE>& input, bool prepares, BYTE fill);

}  // namespace corvantis::testing
