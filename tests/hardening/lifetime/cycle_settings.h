// What each cycle of the lifetime loop streams: one of a fixed set of
// settings (pixel size, frame sizes, output layout, resize flag, method,
// whose allocator), every setting once in each run of kSettingCount cycles,
// in an order the seed picks.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/filter/core_reference.h"

namespace corvantis::testing {

// 12 methods x 4 flags x 2 pixel sizes x 5 frame sizes x 2 output layouts
// x 2 allocators.
constexpr int kSettingCount = 2400;

struct CycleSetting {
  int index;  // 0 .. kSettingCount - 1
  FrameSetup setup;
  // The downstream pin offers its allocator; otherwise Corvantis's output
  // pin makes one of its own (where a cycle has the choice).
  bool downstreamAllocator;
  // In the platform's graph: the host stops the graph and releases it with
  // everything still connected in it, instead of undoing the links and
  // removing the filters itself.
  bool graphTakesItApart;
};

CycleSetting SettingOfIndex(int index);
CycleSetting SettingOfCycle(int cycle, unsigned seed);
// Where the downstream pin decides the allocator (the platform's graph):
// the first half of the settings, each once per kSettingCount / 2 cycles,
// taken apart by the host and by the graph in turn, pass by pass.
CycleSetting SettingOfGraphCycle(int cycle, unsigned seed);

// The cycle's input frame: the same bytes for every cycle of one setting,
// so that the frames of repeated settings can be compared.
std::vector<BYTE> InputOfSetting(const CycleSetting& setting);

// Whether the core alone makes the frame: our own scalers, the crop flag
// (always the nearest-neighbour copy) and equal sizes (rows copied).
bool CoreMakesFrame(const FrameSetup& setup);

// "RGB24 8x6 -> 10x4 (pitch 10, bottom-up) flag 2 method 8".
std::string Describe(const FrameSetup& setup);
// The same with the allocator: "..., downstream's allocator".
std::string Describe(const CycleSetting& setting);

}  // namespace corvantis::testing
