# install_library_package(<target> PACKAGE <name> COMPONENT <component>
#                         PC_NAME <name>)
# Installs a library target with its header file set, a CMake package
# (<name>Config.cmake from cmake/<name>Config.cmake.in, a version file that
# accepts the same major version, the exported targets in the Morvela::
# namespace) and a pkg-config file (<PC_NAME>.pc from <PC_NAME>.pc.in), all
# in COMPONENT. The .pc template reads @PC_PREFIX@, @PC_LIBDIR@ and
# @PC_INCLUDEDIR@; the prefix is found relative to the .pc file itself, so the
# installed tree can be moved or installed with --prefix.
include_guard(GLOBAL)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

function(install_library_package target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PACKAGE;COMPONENT;PC_NAME" "")
  set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${arg_PACKAGE})
  install(TARGETS ${target} EXPORT ${arg_PACKAGE}Targets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${arg_COMPONENT}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${arg_COMPONENT}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${arg_COMPONENT}
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT ${arg_COMPONENT})
  install(EXPORT ${arg_PACKAGE}Targets NAMESPACE Morvela:: DESTINATION ${cmake_dir}
    COMPONENT ${arg_COMPONENT})

  configure_package_config_file(cmake/${arg_PACKAGE}Config.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/${arg_PACKAGE}Config.cmake
    INSTALL_DESTINATION ${cmake_dir})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${arg_PACKAGE}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
  install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/${arg_PACKAGE}Config.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/${arg_PACKAGE}ConfigVersion.cmake
    DESTINATION ${cmake_dir} COMPONENT ${arg_COMPONENT})

  set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  if(IS_ABSOLUTE "${pc_dir}")
    set(PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  else()
    file(RELATIVE_PATH pc_up "/${pc_dir}" "/")
    string(REGEX REPLACE "/$" "" pc_up "${pc_up}")
    set(PC_PREFIX "\${pcfiledir}/${pc_up}")
  endif()
  foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
      set(PC_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
      set(PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
  endforeach()
  configure_file(${arg_PC_NAME}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${arg_PC_NAME}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${arg_PC_NAME}.pc DESTINATION ${pc_dir}
    COMPONENT ${arg_COMPONENT})
endfunction()
