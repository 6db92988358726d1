// The output size and flag set on a filter exactly as asked, whatever the
// size it holds, and read back before any frame is made.
#pragma once
#include <cstdint>
#include <string>

#include <windows.h>

#include <corvantis/corvantis.h>

namespace corvantis::host {

// Sets `width` x `height` and `flag` through IResize::put_Size. The filter
// ignores a size equal to its current one turned on its side, so that size
// is reached through a square of the smaller side first: neither the square
// nor the target is then the other turned. Returns put_Size's first failure.
HRESULT SetOutputSize(IResize* resize, int32_t width, int32_t height, long flag);

// Reads the size and flag back with get_Size. False, with one line naming
// what the filter holds and what was asked, when they differ.
bool CheckOutputSize(IResize* resize, int32_t width, int32_t height, long flag,
                     std::string* error);

}  // namespace corvantis::host
