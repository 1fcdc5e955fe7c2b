# 32-bit Windows programs and DLLs, built with mingw-w64. Nothing 32-bit
# Windows runs on the build machine, so no emulator is set: these files are
# built and inspected, not run (the same code runs as 32-bit Linux programs
# under qemu-i386, linux-i386.cmake).
set(MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
set(DELTA_TESTS_BUILD_ONLY ON)
