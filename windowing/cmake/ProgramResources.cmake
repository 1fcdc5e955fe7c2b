# vcl_program_resources(<target> ICON <png> VERSION <a.b.c.d> LANGUAGE <hex> CODEPAGE <n>)
#
# Compiles a program's identity into <target>: its icon (a PNG file, embedded
# as bytes) and its version block. The generated source registers both with
# the windowing layer, which applies them when the application initialises.
function(vcl_program_resources target)
  cmake_parse_arguments(ARG "" "ICON;VERSION;LANGUAGE;CODEPAGE" "" ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_ICON})
  file(READ ${ARG_ICON} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," VCL_ICON_BYTES "${hex}")
  set(VCL_VERSION ${ARG_VERSION})
  set(VCL_LANGUAGE ${ARG_LANGUAGE})
  set(VCL_CODEPAGE ${ARG_CODEPAGE})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/program_resources.cpp.in ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()
