# Cross-build for 32-bit Windows with mingw-w64; tests run under Wine (WoW64).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CORVANTIS_MINGW i686-w64-mingw32)
set(CORVANTIS_MINGW_PACKAGE g++-mingw-w64-i686-posix)

# SSE2 scalar doubles: 53-bit rounding, never x87.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
