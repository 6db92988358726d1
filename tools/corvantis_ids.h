// The filter's published identifiers, as a client sees them: its class and
// its two control interfaces. The host reaches the filter only through COM.
#pragma once
#include <windows.h>

#include "filter/iresize.h"
#include "filter/iscale_settings.h"

namespace corvantis::host {

// {6E2B9C41-3D7A-4F58-A1C6-92D04B7E5F13}
inline constexpr CLSID kCorvantisClassId = {
    0x6e2b9c41, 0x3d7a, 0x4f58, {0xa1, 0xc6, 0x92, 0xd0, 0x4b, 0x7e, 0x5f, 0x13}};

}  // namespace corvantis::host
