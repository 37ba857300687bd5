# SPDX-License-Identifier: GPL-3.0-or-later
# What every cross toolchain file shares; each sets CMAKE_FIND_ROOT_PATH (the
# target's trees) first.

# Headers, libraries and CMake packages come from the target's trees only,
# never from the build machine; programs (the compilers' helpers) from the
# build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs cannot run on the build machine, so their test lists are
# read when the tests are run (under the emulator), not after the build: the
# build needs no emulator.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
