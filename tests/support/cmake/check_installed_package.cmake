# Installs COMPONENT from BUILD_DIR into a fresh prefix under WORK_DIR, checks
# the installed files, then configures, builds and runs the C host in
# HOST_SOURCE against that prefix, through the CMake package and through
# pkg-config.
# Inputs: BUILD_DIR, WORK_DIR, HOST_SOURCE, GENERATOR, MAKE_PROGRAM, PKG_CONFIG,
# VERSION, COMPONENT, FILES (installed-file patterns, a ;-list, the pkg-config
# file included), PC_FILE (that file's name), VERSION_VARIABLE (the host's
# variable for the expected version).
# Optional: FOREIGN (patterns of files that must not be installed with the
# component, a ;-list).
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGV}")
    message(FATAL_ERROR "failed (${rc}): ${command}\n${out}")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component ${COMPONENT})

foreach(pattern IN LISTS FILES)
  file(GLOB_RECURSE found RELATIVE ${prefix} ${prefix}/${pattern})
  if(NOT found)
    message(FATAL_ERROR "not installed: ${pattern}")
  endif()
endforeach()
if(FOREIGN)
  # The component holds its own library alone.
  list(TRANSFORM FOREIGN PREPEND ${prefix}/)
  file(GLOB_RECURSE foreign RELATIVE ${prefix} ${FOREIGN})
  if(foreign)
    message(FATAL_ERROR "installed with ${COMPONENT}: ${foreign}")
  endif()
endif()
file(GLOB_RECURSE pc_file ${prefix}/*/${PC_FILE})
get_filename_component(pc_dir ${pc_file} DIRECTORY)

run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir}
  ${CMAKE_COMMAND} -S ${HOST_SOURCE} -B ${WORK_DIR}/build -G ${GENERATOR}
  -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release
  -DPKG_CONFIG_EXECUTABLE=${PKG_CONFIG} -D${VERSION_VARIABLE}=${VERSION})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/host_cmake_package)
run(${WORK_DIR}/build/host_pkg_config)
