# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiling for Windows (64-bit) with Debian's MinGW-w64 compilers
# (packages g++-mingw-w64-x86-64). Use:
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(FATORES_MINGW_TRIPLE x86_64-w64-mingw32)
set(FATORES_WINE_LOADER /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
