# Tests of a shared library as built and as installed (Linux, ELF).

# add_symbol_table_test(<test> TARGET <target> EXPORTS <name>...
#                       [EXPORT_PREFIX <prefix>] [FORBID_NODELETE] [ONLY_RUNTIME_DEPENDENCIES])
# The target's dynamic symbol table defines exactly EXPORTS, holds nothing
# unique, and the library carries its soname.
function(add_symbol_table_test test)
  cmake_parse_arguments(PARSE_ARGV 1 arg "FORBID_NODELETE;ONLY_RUNTIME_DEPENDENCIES"
    "TARGET;EXPORT_PREFIX" "EXPORTS")
  add_test(NAME ${test}
    COMMAND ${CMAKE_COMMAND}
      -DNM=${CMAKE_NM} -DREADELF=${CMAKE_READELF}
      -DLIBRARY=$<TARGET_FILE:${arg_TARGET}> -DSONAME=$<TARGET_SONAME_FILE_NAME:${arg_TARGET}>
      "-DEXPORTS=${arg_EXPORTS}" "-DEXPORT_PREFIX=${arg_EXPORT_PREFIX}"
      -DFORBID_NODELETE=${arg_FORBID_NODELETE}
      -DONLY_RUNTIME_DEPENDENCIES=${arg_ONLY_RUNTIME_DEPENDENCIES}
      -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_symbol_table.cmake)
endfunction()

# add_installed_package_test(<test> COMPONENT <component> HOST_SOURCE <dir>
#                            PC_FILE <name.pc> VERSION_VARIABLE <variable>
#                            FILES <pattern>... [FOREIGN <pattern>...])
# cmake --install of the component, then the C host in HOST_SOURCE built
# against the installed package, once through find_package and once through
# pkg-config.
function(add_installed_package_test test)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "COMPONENT;HOST_SOURCE;PC_FILE;VERSION_VARIABLE" "FILES;FOREIGN")
  find_program(DELTA_PKG_CONFIG pkg-config REQUIRED)
  add_test(NAME ${test}
    COMMAND ${CMAKE_COMMAND}
      -DBUILD_DIR=${PROJECT_BINARY_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/installed-package
      -DHOST_SOURCE=${arg_HOST_SOURCE} -DGENERATOR=${CMAKE_GENERATOR}
      -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM} -DPKG_CONFIG=${DELTA_PKG_CONFIG}
      -DVERSION=${PROJECT_VERSION} -DCOMPONENT=${arg_COMPONENT}
      "-DFILES=${arg_FILES}" "-DFOREIGN=${arg_FOREIGN}"
      -DPC_FILE=${arg_PC_FILE} -DVERSION_VARIABLE=${arg_VERSION_VARIABLE}
      -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_installed_package.cmake)
  set_tests_properties(${test} PROPERTIES TIMEOUT 300)
endfunction()
