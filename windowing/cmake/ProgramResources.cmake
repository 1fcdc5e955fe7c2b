# vcl_program_resources(<target> ICON <png> VERSION <a.b.c.d> LANGUAGE <hex> CODEPAGE <n>)
#
# Compiles a program's identity into <target>: its icon (a PNG file, embedded
# as bytes) and its version block. The generated source registers both with
# the windowing layer, which applies them when the application initialises.
# On Windows the executable also carries them as resources of its own: an
# icon group (the PNG as its one image) and a VERSIONINFO block whose string
# table is <LANGUAGE><CODEPAGE> (e.g. "040C04E4") with the two versions and
# every other standard string empty.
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

  if(WIN32)
    # The icon group entry: the image's width and height (a byte each, 0 for
    # 256 and more, read from the PNG header) and its size in bytes.
    string(SUBSTRING "${hex}" 32 8 width_hex)
    string(SUBSTRING "${hex}" 40 8 height_hex)
    math(EXPR width "0x${width_hex}")
    math(EXPR height "0x${height_hex}")
    if(width GREATER 255)
      set(width 0)
    endif()
    if(height GREATER 255)
      set(height 0)
    endif()
    math(EXPR VCL_ICON_SIZE_WORD "${height} * 256 + ${width}")
    file(SIZE ${ARG_ICON} VCL_ICON_BYTE_COUNT)
    set(VCL_ICON_FILE ${ARG_ICON})
    string(REPLACE "." "," VCL_VERSION_COMMAS "${ARG_VERSION}")
    # "040C04E4": language and code page, four upper-case hexadecimal digits each.
    math(EXPR language_hex "${ARG_LANGUAGE}" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR codepage_hex "${ARG_CODEPAGE}" OUTPUT_FORMAT HEXADECIMAL)
    set(VCL_STRING_BLOCK "")
    foreach(part IN ITEMS ${language_hex} ${codepage_hex})
      string(SUBSTRING "${part}" 2 -1 digits)
      string(TOUPPER "${digits}" digits)
      string(LENGTH "${digits}" length)
      while(length LESS 4)
        string(PREPEND digits "0")
        string(LENGTH "${digits}" length)
      endwhile()
      string(APPEND VCL_STRING_BLOCK "${digits}")
    endforeach()
    # The resources' own language: the same as the string table's.
    math(EXPR VCL_LANGUAGE_PRIMARY "${ARG_LANGUAGE} & 0x3FF")
    math(EXPR VCL_LANGUAGE_SUB "${ARG_LANGUAGE} >> 10")
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/program_resources.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${ARG_ICON})
  endif()
endfunction()
