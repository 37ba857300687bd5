# Cross-compiling for 64-bit ARM Linux with Debian's cross compiler (package
# g++-aarch64-linux-gnu); ctest runs the tests under QEMU's user-mode
# emulator (package qemu-user). Use:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#         -DFATORES_GTEST_SOURCE_DIR=/usr/src/googletest
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The target's libraries live in two trees: the cross toolchain's C and C++
# runtime under /usr/aarch64-linux-gnu, and the arm64 packages of Debian's
# multiarch (libreadline-dev:arm64) in /usr/lib/aarch64-linux-gnu, with their
# headers in /usr/include. The second tree is found through "/" with the
# library architecture above; the build machine's own library directories
# are ignored, so that a library installed only for the build machine is
# never taken for the target's.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_IGNORE_PATH
  /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu
  /usr/lib/i386-linux-gnu /lib/i386-linux-gnu
  /usr/lib /lib /usr/lib64 /lib64 /usr/local/lib)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)

# pkg-config reads the target's .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# ctest runs the test programs under QEMU, with the dynamic loader and the C
# and C++ runtime of the cross toolchain's tree; only what that tree lacks
# (Readline) comes from the multiarch tree. Its C library may be of another
# release than that loader, and the two must come from one build.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu
  -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
