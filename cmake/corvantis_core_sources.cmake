# The pixel core's sources, for every build that compiles them (the product,
# the fuzz target, the Windows timing programs): the reference in core/, the
# engine in core/fast/, its instruction-set rows in core/fast/x86/.
#
# corvantis_core_sources(<var> <core dir>) sets <var> to the list and gives
# each x86 row file the flags of its suffix (corvantis_instruction_set_flags,
# also for the benchmarks' own row files): *_ssse3.cpp -mssse3,
# *_avx2.cpp -mavx2, *_avx512.cpp AVX-512 F, BW, VL, VBMI and VNNI (they run
# only where CPUID reports the set, so the rest of the core stays at the
# baseline). On i686 every SIMD file also realigns its stack: Windows threads
# guarantee only 4-byte alignment. On x86-64 Windows GCC cannot realign the
# stack at all (its unwind tables forbid it) yet spills 32- and 64-byte
# vectors with aligned moves to 16-byte-aligned slots, so the AVX files are
# assembled with unaligned moves throughout. MSVC needs no flag for these
# intrinsics.
function(corvantis_instruction_set_flags)
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND
          CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$"))
    return()
  endif()
  set(realign "")
  set(wide "")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(realign "-mstackrealign")
  elseif(WIN32)
    set(wide "-Wa,-muse-unaligned-vector-move")
  endif()
  foreach(source IN LISTS ARGN)
    set(flags "")
    if(source MATCHES "_ssse3\\.cpp$")
      set(flags "-mssse3 ${realign}")
    elseif(source MATCHES "_avx2\\.cpp$")
      set(flags "-mavx2 ${realign} ${wide}")
    elseif(source MATCHES "_avx512\\.cpp$")
      set(flags "-mavx512f -mavx512bw -mavx512vl -mavx512vbmi -mavx512vnni ${realign} ${wide}")
    elseif(source MATCHES "_sse2\\.cpp$")
      set(flags "${realign}")
    endif()
    string(REGEX REPLACE " +" " " flags "${flags}")
    string(STRIP "${flags}" flags)
    if(flags)
      set_source_files_properties(${source} PROPERTIES COMPILE_FLAGS "${flags}")
    endif()
  endforeach()
endfunction()

function(corvantis_core_sources out core_dir)
  file(GLOB sources CONFIGURE_DEPENDS ${core_dir}/*.cpp ${core_dir}/fast/*.cpp
       ${core_dir}/fast/x86/*.cpp)
  corvantis_instruction_set_flags(${sources})
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
