// The methods whose every byte the pixel core defines: the 32-bit and the
// 64-bit DLL must give the same frames for each of them.
#pragma once

namespace corvantis::testing {

constexpr int kCoreDefinedMethods[] = {10, 11, 12, 13, 14};

}  // namespace corvantis::testing
