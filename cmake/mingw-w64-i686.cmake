# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiling for Windows (32-bit) with Debian's MinGW-w64 compilers
# (packages g++-mingw-w64-i686). Use:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(FATORES_MINGW_TRIPLE i686-w64-mingw32)
set(FATORES_WINE_LOADER /usr/lib/wine/wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
