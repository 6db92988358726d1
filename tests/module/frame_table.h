// The frames the 32-bit and the 64-bit DLL must give byte for byte: a table
// of sizes, pixel formats and orientations, each streamed through the
// platform's graph under every flag with every method the core defines.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/filter/core_reference.h"

namespace corvantis::testing {

struct TableFrame {
  std::string name;  // the case, e.g. "rgb24 17x9->5x7 top-down flag 2 method 11"
  FrameSetup setup;
  std::vector<BYTE> input;
  std::vector<BYTE> output;  // as the Sample Grabber received it
};

// Streams the whole table through the DLL beside this program; false, with
// the reason in `error`, when a graph cannot be built or a frame is lost.
bool RunFrameTable(std::vector<TableFrame>* frames, std::string* error);

// The names and outputs in a byte stream, and back (false when malformed).
std::string SerialiseOutputs(const std::vector<TableFrame>& frames);
bool ParseOutputs(const std::string& bytes, std::vector<TableFrame>* frames);

}  // namespace corvantis::testing
