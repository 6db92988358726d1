# Cross-build for 32-bit Windows with mingw-w64; tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CORVANTIS_MINGW i686-w64-mingw32)
find_program(CMAKE_C_COMPILER ${CORVANTIS_MINGW}-gcc-posix)
find_program(CMAKE_CXX_COMPILER ${CORVANTIS_MINGW}-g++-posix)
find_program(CMAKE_RC_COMPILER ${CORVANTIS_MINGW}-windres)
if(NOT CMAKE_CXX_COMPILER OR NOT CMAKE_C_COMPILER)
  message(FATAL_ERROR "${CORVANTIS_MINGW}-g++-posix not found: install g++-mingw-w64-i686 (./corvantis setup)")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${CORVANTIS_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# SSE2 scalar doubles (53-bit rounding, never x87), and a fully static C and
# C++ runtime so the binaries import only system DLLs (with the posix-thread
# compiler -static-libgcc alone would still pull in libwinpthread-1.dll).
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wine)
