// The demo's generated test picture: fine detail that shows how each
// scaling method treats it (a zone plate, thin lines, sharp edges,
// gradients and colour bars).
#pragma once
#include "tools/image.h"

namespace corvantis::host {

// A 24-bit picture of the given size (at least 16 x 16), bottom-up.
Image MakeDemoPicture(int32_t width, int32_t height);

}  // namespace corvantis::host
