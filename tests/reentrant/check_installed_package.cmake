# Installs morvela_codec from BUILD_DIR into a fresh prefix under WORK_DIR,
# checks the installed files, then configures, builds and runs the C host in
# HOST_SOURCE against that prefix, through the CMake package and through
# pkg-config.
# Inputs: BUILD_DIR, WORK_DIR, HOST_SOURCE, GENERATOR, MAKE_PROGRAM, PKG_CONFIG, VERSION.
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
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component MorvelaCodec)

foreach(pattern include/morvela_codec.h lib*/libmorvela_codec.so lib*/libmorvela_codec.so.1
                lib*/cmake/MorvelaCodec/MorvelaCodecConfig.cmake
                lib*/cmake/MorvelaCodec/MorvelaCodecConfigVersion.cmake lib*/pkgconfig/morvela-codec.pc)
  file(GLOB_RECURSE found RELATIVE ${prefix} ${prefix}/${pattern})
  if(NOT found)
    message(FATAL_ERROR "not installed: ${pattern}")
  endif()
endforeach()
# The component holds this library alone: nothing of Morvela.
file(GLOB_RECURSE foreign RELATIVE ${prefix} ${prefix}/*Morvela.* ${prefix}/*libMorvela*)
if(foreign)
  message(FATAL_ERROR "installed with the codec library: ${foreign}")
endif()
file(GLOB_RECURSE pc_file ${prefix}/*/morvela-codec.pc)
get_filename_component(pc_dir ${pc_file} DIRECTORY)

run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir}
  ${CMAKE_COMMAND} -S ${HOST_SOURCE} -B ${WORK_DIR}/build -G ${GENERATOR}
  -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release
  -DPKG_CONFIG_EXECUTABLE=${PKG_CONFIG} -DMORVELA_CODEC_EXPECTED_VERSION=${VERSION})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/host_cmake_package)
run(${WORK_DIR}/build/host_pkg_config)
