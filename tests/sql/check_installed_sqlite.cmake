# cmake --install of the SqliteExtension component into a fresh prefix: the
# extension alone lands in lib*/sqlite3/, and the sqlite3 shell loads it from
# there and decodes a frame. Inputs: BUILD_DIR, WORK_DIR, SQLITE3.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix
                        --component SqliteExtension
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${out}")
endif()
file(GLOB_RECURSE installed RELATIVE ${WORK_DIR}/prefix ${WORK_DIR}/prefix/*)
if(NOT installed MATCHES "^lib[^/]*/sqlite3/morvela\\.so$")
  message(FATAL_ERROR "installed '${installed}', expected lib*/sqlite3/morvela.so alone")
endif()
get_filename_component(dir ${WORK_DIR}/prefix/${installed} DIRECTORY)
# The shell is given the path without its suffix, as users write it.
execute_process(COMMAND ${SQLITE3} :memory: ".load ${dir}/morvela"
                        "SELECT morvela_decode('0x2a9d03', 8), morvela_version();"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "[1,3,0,250]|1.1.0")
  message(FATAL_ERROR "the installed extension answered '${out}' (${rc}): ${err}")
endif()
message(STATUS "installed ${installed}, loaded by ${SQLITE3}: ${out}")
