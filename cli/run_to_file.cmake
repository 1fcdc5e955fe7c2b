# Runs a program and writes its standard output to a file, failing the build
# when the program fails:
#   cmake -DPROGRAM=<path> -DARGS=<arg;...> -DOUTPUT=<file> -P run_to_file.cmake
execute_process(COMMAND ${PROGRAM} ${ARGS} OUTPUT_FILE ${OUTPUT}.part RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "${PROGRAM} ${ARGS} failed: ${rc}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
