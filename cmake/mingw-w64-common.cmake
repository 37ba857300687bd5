# SPDX-License-Identifier: GPL-3.0-or-later
# What both MinGW-w64 toolchain files share; they set CMAKE_SYSTEM_PROCESSOR,
# FATORES_MINGW_TRIPLE (the compilers' prefix) and FATORES_WINE_LOADER (the
# Wine that runs programs of that width) first.
set(CMAKE_SYSTEM_NAME Windows)

# The POSIX thread model: GoogleTest needs std::mutex, which the win32
# thread model of these compilers lacks.
set(CMAKE_C_COMPILER ${FATORES_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FATORES_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FATORES_MINGW_TRIPLE}-windres)

# Headers and libraries come from the MinGW-w64 tree only.
set(CMAKE_FIND_ROOT_PATH /usr/${FATORES_MINGW_TRIPLE})
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)

# Static runtime: the .exe needs no MinGW DLLs beside it (nor winpthread's).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest runs the test programs under Wine, when it is installed.
if(EXISTS ${FATORES_WINE_LOADER})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FATORES_WINE_LOADER})
endif()
