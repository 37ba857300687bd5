# Cross-compiling for Windows (64-bit) with Debian's MinGW-w64 compilers
# (packages g++-mingw-w64-x86-64). Use:
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FATORES_MINGW_TRIPLE x86_64-w64-mingw32)
# The POSIX thread model: GoogleTest needs std::mutex, which the win32
# thread model of these compilers lacks.
set(CMAKE_C_COMPILER ${FATORES_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FATORES_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FATORES_MINGW_TRIPLE}-windres)

# Headers and libraries come from the MinGW-w64 tree only, never from the
# build machine; programs (the compilers' helpers) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${FATORES_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: the .exe needs no MinGW DLLs beside it (nor winpthread's).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs cannot run on the build machine, so their test lists are
# read when the tests are run (under Windows or Wine), not after the build.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# ctest runs the test programs under Wine, when it is installed.
if(EXISTS /usr/lib/wine/wine64)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
endif()
