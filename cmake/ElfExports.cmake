# limit_elf_exports(<target> <version script>)
# ELF shared libraries built with GCC or Clang: export what the version script
# names and nothing else, even from linked-in static code; refuse undefined
# symbols; drop needless dependencies. Elsewhere it does nothing.
include_guard(GLOBAL)

function(limit_elf_exports target version_script)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT WIN32 AND NOT APPLE)
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${version_script}
      -Wl,-z,defs
      -Wl,--as-needed)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${version_script})
  endif()
endfunction()
