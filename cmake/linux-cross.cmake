# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiling for Linux on another processor with Debian's cross
# compilers (g++-<triplet>); ctest runs the tests under QEMU's user-mode
# emulator (package qemu-user), or natively where the build machine runs the
# target's programs itself (i386 on x86-64). The target is named by its
# Debian architecture:
#
#   cmake -S . -B build-cross-armhf -DFATORES_CROSS_ARCH=armhf \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake \
#         -DFATORES_GTEST_SOURCE_DIR=/usr/src/googletest
#
# Architectures: arm64, armhf, armel, i386, ppc64el, mips64el, s390x, riscv64.

set(FATORES_CROSS_ARCH "" CACHE STRING
  "Debian architecture to build for: arm64, armhf, armel, i386, ppc64el, mips64el, s390x or riscv64")
# CMake reads this file again for each of its test projects, which see the
# main project's cache only through this list.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FATORES_CROSS_ARCH)

# For each architecture: the GNU triplet of its cross compiler (also the
# folder of that compiler's C and C++ runtime, /usr/<triplet>), the multiarch
# folder of its Debian packages (/usr/lib/<multiarch>), the processor as
# CMake names it, and the QEMU user-mode emulator that runs its programs.
set(arch ${FATORES_CROSS_ARCH})
if(arch STREQUAL "arm64")
  set(triplet aarch64-linux-gnu)
  set(processor aarch64)
  set(qemu qemu-aarch64)
elseif(arch STREQUAL "armhf")
  set(triplet arm-linux-gnueabihf)
  set(processor armv7l)
  set(qemu qemu-arm)
elseif(arch STREQUAL "armel")
  set(triplet arm-linux-gnueabi)
  set(processor armv5tel)
  set(qemu qemu-arm)
elseif(arch STREQUAL "i386")
  set(triplet i686-linux-gnu)
  set(multiarch i386-linux-gnu)
  set(processor i686)
  set(qemu qemu-i386)
elseif(arch STREQUAL "ppc64el")
  set(triplet powerpc64le-linux-gnu)
  set(processor ppc64le)
  set(qemu qemu-ppc64le)
elseif(arch STREQUAL "mips64el")
  set(triplet mips64el-linux-gnuabi64)
  set(processor mips64)
  set(qemu qemu-mips64el)
elseif(arch STREQUAL "s390x")
  set(triplet s390x-linux-gnu)
  set(processor s390x)
  set(qemu qemu-s390x)
elseif(arch STREQUAL "riscv64")
  set(triplet riscv64-linux-gnu)
  set(processor riscv64)
  set(qemu qemu-riscv64)
else()
  message(FATAL_ERROR "FATORES_CROSS_ARCH is \"${arch}\": set it to one of "
    "arm64, armhf, armel, i386, ppc64el, mips64el, s390x, riscv64")
endif()
if(NOT DEFINED multiarch)
  set(multiarch ${triplet})
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
set(CMAKE_LIBRARY_ARCHITECTURE ${multiarch})
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)

# The target's libraries live in two trees: the cross toolchain's C and C++
# runtime under /usr/<triplet>, and the packages of Debian's multiarch for the
# architecture (libreadline-dev:<arch>) in /usr/lib/<multiarch>, with their
# headers in /usr/include. The second tree is found through "/" with the
# library architecture above; the build machine's own library directories
# are ignored, so that a library installed only for the build machine (or
# for another architecture) is never taken for the target's.
set(CMAKE_FIND_ROOT_PATH /usr/${triplet} /)
set(CMAKE_IGNORE_PATH /usr/lib /lib /usr/lib64 /lib64 /usr/lib32 /lib32 /usr/local/lib)
foreach(other x86_64-linux-gnu i386-linux-gnu aarch64-linux-gnu arm-linux-gnueabihf arm-linux-gnueabi
        powerpc64le-linux-gnu mips64el-linux-gnuabi64 s390x-linux-gnu riscv64-linux-gnu)
  if(NOT other STREQUAL multiarch)
    list(APPEND CMAKE_IGNORE_PATH /usr/lib/${other} /lib/${other})
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)

# pkg-config reads the target's .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${multiarch}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# How ctest, the tests that start the program, and a person run the target's
# programs: with the dynamic loader and the C and C++ runtime of the cross
# toolchain's tree; only what that tree lacks (Readline) comes from the
# multiarch tree. The C library of the multiarch tree may be of another
# release than that loader, and the two must come from one build.
#
# Where the build machine runs the target's programs itself (an x86-64
# kernel with 32-bit support, for i386), the cross toolchain's loader starts
# them natively; elsewhere QEMU does, its -L pointing it to the toolchain's
# tree for the loader named in the program. A value given with
# -DCMAKE_CROSSCOMPILING_EMULATOR=... is kept.
set(emulator ${qemu} -L /usr/${triplet} -E LD_LIBRARY_PATH=/usr/${triplet}/lib)
if(arch STREQUAL "i386" AND CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
  set(loader /usr/${triplet}/lib/ld-linux.so.2)
  execute_process(COMMAND ${loader} --help RESULT_VARIABLE loader_failed OUTPUT_QUIET ERROR_QUIET)
  if(loader_failed EQUAL 0)
    set(emulator ${loader} --library-path /usr/${triplet}/lib)
  endif()
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${emulator}" CACHE STRING
  "How the build machine runs the target's programs: an emulator and its arguments")
