# Installs the tool and the library it needs into a fresh prefix and runs the
# installed tool there: it must find the installed library beside it
# (lib/ next to bin/), not the build tree's.
#   -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix>
file(REMOVE_RECURSE ${PREFIX})
foreach(component MorvelaTool MorvelaCodec)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --component ${component}
                  RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install --component ${component} failed: ${rc}")
  endif()
endforeach()
execute_process(COMMAND ${PREFIX}/bin/morvela inspect -w 8 12
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${PREFIX})
if(NOT rc EQUAL 0 OR NOT out MATCHES "summary: ok: 2 samples")
  message(FATAL_ERROR "the installed tool failed (${rc}):\n${out}${err}")
endif()
