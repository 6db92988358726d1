# Cross-build for 64-bit Windows with mingw-w64; tests run under Wine.
# SSE2 is the x86-64 baseline and its doubles are SSE scalars already.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CORVANTIS_MINGW x86_64-w64-mingw32)
set(CORVANTIS_MINGW_PACKAGE g++-mingw-w64-x86-64-posix)

include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
