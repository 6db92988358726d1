# GoogleTest from Debian's sources, built with the project's own flags.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

set(CORVANTIS_SANITIZER_FLAGS
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

# One ctest entry per test executable. Each run writes a JUnit-style report
# beside the binary, from which `./corvantis test` counts the cases.
function(corvantis_add_gtest target)
  if(CORVANTIS_SANITIZE AND NOT WIN32)
    target_compile_options(${target} PRIVATE ${CORVANTIS_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE ${CORVANTIS_SANITIZER_FLAGS})
  endif()
  # The report path is relative so that it means the same under Wine.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/reports)
  add_test(NAME ${target} COMMAND ${target} --gtest_output=xml:${target}.xml
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/reports)
endfunction()

# A library target whose code also runs inside the sanitized test binaries.
function(corvantis_sanitize_library target)
  if(CORVANTIS_SANITIZE AND NOT WIN32)
    target_compile_options(${target} PRIVATE ${CORVANTIS_SANITIZER_FLAGS})
  endif()
endfunction()
