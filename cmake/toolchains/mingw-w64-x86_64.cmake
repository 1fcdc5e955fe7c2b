# 64-bit Windows programs and DLLs, built with mingw-w64 and run under wine64.
set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# ctest runs the test programs through wine64, in a Wine prefix of the build
# tree's own (created on first use) and without Wine's debug chatter. The
# Mono and Gecko installers are switched off: nothing here needs them, and
# they would otherwise prompt when the prefix is created. wine-run.sh tries
# again a start that Wine failed before the program printed anything.
find_program(WINE64_PROGRAM NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_CACHE)
if(WINE64_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml="
      bash ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${WINE64_PROGRAM})
endif()
