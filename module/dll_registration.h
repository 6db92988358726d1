// Self-registration: the COM class entries under HKEY_CLASSES_ROOT and the
// filter mapper's entry, written (TRUE) or removed (FALSE) for every template.
#pragma once

#include <windows.h>

namespace corvantis {

HRESULT AMovieDllRegisterServer2(BOOL registering);

}  // namespace corvantis
