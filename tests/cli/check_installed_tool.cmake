# Installs the tool and the library it needs into a fresh prefix and runs the
# installed tool there: it must find the installed library beside it
# (lib/ next to bin/), not the build tree's. Its man page and bash
# completion are installed with it, and are what the installed tool itself
# prints from its option definitions (so they cannot drift from --help); the
# man page renders without a warning where groff is at hand.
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
if(NOT rc EQUAL 0 OR NOT out MATCHES "summary: ok: 2 samples")
  file(REMOVE_RECURSE ${PREFIX})
  message(FATAL_ERROR "the installed tool failed (${rc}):\n${out}${err}")
endif()

set(man ${PREFIX}/share/man/man1/morvela.1)
set(completion ${PREFIX}/share/bash-completion/completions/morvela)
foreach(pair "man;--man" "completion;--completion;bash")
  list(POP_FRONT pair name)
  set(installed ${${name}})
  if(NOT EXISTS ${installed})
    file(REMOVE_RECURSE ${PREFIX})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
  execute_process(COMMAND ${PREFIX}/bin/morvela ${pair} RESULT_VARIABLE rc OUTPUT_VARIABLE printed)
  file(READ ${installed} content)
  if(NOT rc EQUAL 0 OR NOT content STREQUAL printed)
    file(REMOVE_RECURSE ${PREFIX})
    message(FATAL_ERROR "${installed} is not what `morvela ${pair}` prints (${rc})")
  endif()
endforeach()

find_program(GROFF groff)
if(GROFF)
  execute_process(COMMAND ${GROFF} -man -Tutf8 -ww -z ${man} RESULT_VARIABLE rc ERROR_VARIABLE warnings)
  if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
    file(REMOVE_RECURSE ${PREFIX})
    message(FATAL_ERROR "the man page does not render cleanly (${rc}):\n${warnings}")
  endif()
endif()
find_program(BASH bash)
if(BASH)
  execute_process(COMMAND ${BASH} -n ${completion} RESULT_VARIABLE rc ERROR_VARIABLE errors)
  if(NOT rc EQUAL 0)
    file(REMOVE_RECURSE ${PREFIX})
    message(FATAL_ERROR "the bash completion does not parse:\n${errors}")
  endif()
endif()
file(REMOVE_RECURSE ${PREFIX})
