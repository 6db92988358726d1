# The core's reference (the files of core/ itself) never includes the engine
# (core/fast/): the engine may use the reference's types, not the other way
# round. The transform is the one file pair that joins the two.
#   cmake -DCORE_DIR=<source>/core [-DREPORT=file.xml] -P layers_check.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB reference LIST_DIRECTORIES false "${CORE_DIR}/*.h" "${CORE_DIR}/*.cpp")
set(joins frame_transform.h frame_transform.cpp)
set(faults "")
foreach(path IN LISTS reference)
  get_filename_component(name "${path}" NAME)
  if(name IN_LIST joins)
    continue()
  endif()
  file(STRINGS "${path}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]core/fast/")
  foreach(line IN LISTS lines)
    string(APPEND faults "  ${name}: ${line}\n")
  endforeach()
endforeach()
if(REPORT)
  set(result "/>")
  if(faults)
    string(REPLACE "\"" "&quot;" said "${faults}")
    string(REPLACE "<" "&lt;" said "${said}")
    set(result ">\n      <failure message=\"${said}\"/>\n    </testcase>")
  endif()
  file(WRITE "${REPORT}" "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<testsuites tests=\"1\">
  <testsuite name=\"CoreLayers\" tests=\"1\">
    <testcase name=\"ReferenceNeverIncludesTheEngine\" classname=\"CoreLayers\"${result}
  </testsuite>
</testsuites>
")
endif()
if(faults)
  message(FATAL_ERROR "the core's reference includes the engine:\n${faults}")
endif()
list(LENGTH reference count)
message(STATUS "${count} reference files, none includes core/fast/")
