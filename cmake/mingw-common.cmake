# What both mingw-w64 cross-builds share; the toolchain file of each
# bitness sets CORVANTIS_MINGW (the target triple) and includes this.
set(CMAKE_SYSTEM_NAME Windows)

find_program(CMAKE_C_COMPILER ${CORVANTIS_MINGW}-gcc-posix)
find_program(CMAKE_CXX_COMPILER ${CORVANTIS_MINGW}-g++-posix)
find_program(CMAKE_RC_COMPILER ${CORVANTIS_MINGW}-windres)
if(NOT CMAKE_CXX_COMPILER OR NOT CMAKE_C_COMPILER)
  message(FATAL_ERROR "${CORVANTIS_MINGW}-g++-posix not found: install ${CORVANTIS_MINGW_PACKAGE} (./corvantis setup)")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${CORVANTIS_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# A fully static C and C++ runtime so the binaries import only system DLLs
# (with the posix-thread compiler -static-libgcc alone would still pull in
# libwinpthread-1.dll).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Both bitnesses run in one Wine prefix of the 64-bit kind (32-bit programs
# under WoW64). `./corvantis` passes its path; a bare preset build puts it
# beside the build trees.
if(NOT CORVANTIS_WINE_PREFIX)
  get_filename_component(CORVANTIS_WINE_PREFIX ${CMAKE_BINARY_DIR}/../wine ABSOLUTE)
endif()
set(CORVANTIS_WINE_PREFIX ${CORVANTIS_WINE_PREFIX} CACHE PATH "The Wine prefix the tests run in")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CORVANTIS_WINE_PREFIX})
