# 32-bit x86 Linux programs, built with the build machine's own compilers
# (-m32, Debian's g++-multilib) and linked statically, so that qemu-i386 runs
# them with no 32-bit library installed: ctest runs every test program through
# it. Without -msse2 the decoder takes its portable fast path, as the 32-bit
# Windows DLL does.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
# 32-bit libraries (GoogleTest is compiled from its sources in the tree).
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

find_program(QEMU_I386_PROGRAM NAMES qemu-i386 qemu-i386-static NO_CACHE)
if(QEMU_I386_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_I386_PROGRAM})
endif()
