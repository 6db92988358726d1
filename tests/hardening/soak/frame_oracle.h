// The frame the core makes of one input under one filter state: the
// soak's oracle. The output buffer is the one the connection granted, with
// the connection's pitch and orientation, so frames whose buffer no longer
// fits the output size are the core's answer for that case too.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "tests/hardening/soak/filter_model.h"

namespace corvantis::testing {

// Bytes of one input frame: rows 4-byte aligned, bottom-up.
int32_t InputFrameBytes(const InputFormat& input);

// The output buffer after a frame that prepared (so it starts cleared),
// with the filter scaling at `bytesPerPixel`. A frame that did not prepare
// is the same: its one buffer still holds the last preparation's clearing
// and the same picture rectangle, or is new since a Commit and cleared.
// The state must have a connected output.
std::vector<BYTE> ExpectedFrame(const FilterModel& state, int32_t bytesPerPixel,
                                const std::vector<BYTE>& input);

}  // namespace corvantis::testing
