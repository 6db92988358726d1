// One life of Corvantis as a host lives it: made through the DLL's class
// factory, its input connected to our push source and its output to a
// downstream pin (allocator negotiated), one frame streamed, both links
// undone, and every reference dropped, the filter's last one included.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "tests/hardening/lifetime/cycle_settings.h"

namespace corvantis::testing {

// Pins connected directly, the three filters run by hand, our frame catcher
// downstream: only our own code and the DLL's take part.
::testing::AssertionResult RunDirectCycle(const CycleSetting& setting,
                                          const std::vector<BYTE>& input,
                                          std::vector<BYTE>* frame);

// In the platform's Filter Graph Manager, with the platform's Sample Grabber
// and Null Renderer downstream (the allocator is theirs).
::testing::AssertionResult RunGraphCycle(const CycleSetting& setting,
                                         const std::vector<BYTE>& input,
                                         std::vector<BYTE>* frame);

}  // namespace corvantis::testing
