// Process attach and detach, and the module instance handle kept at attach.
#pragma once

#include <windows.h>

namespace corvantis {

BOOL WINAPI DllEntryPoint(HINSTANCE instance, DWORD reason, LPVOID reserved);

// The module's instance handle; written only at process attach.
HINSTANCE ModuleInstance();

}  // namespace corvantis
