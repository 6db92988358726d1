#include "filter/simd_environment.h"

#include <windows.h>

namespace corvantis {

SimdLevel SimdLevelFromEnvironment() {
  char text[16];
  const DWORD length = GetEnvironmentVariableA("CORVANTIS_SIMD", text, sizeof text);
  // Unset, or longer than any level's name.
  if (length == 0 || length >= sizeof text) return DetectSimdLevel();
  return CapSimdLevel(DetectSimdLevel(), text);
}

}  // namespace corvantis
