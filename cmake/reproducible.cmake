# SPDX-License-Identifier: GPL-3.0-or-later
# The same sources give the same bytes, wherever they are built.
#
# The compilers write the source and build directories' paths into the
# objects (debug information, __FILE__); they are mapped to ".", so that two
# clones at two paths give the same program. The MinGW linker writes the
# time of the link into the PE header unless told not to. The packages'
# time stamps come from SOURCE_DATE_EPOCH when cpack runs (see
# cpack_project_config.cmake).

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

# Asked with a path of no blanks: the check hands its flags over split at
# each blank, and a source path with one would fail it for nothing.
check_cxx_compiler_flag("-ffile-prefix-map=/old=." FATORES_CXX_HAS_FILE_PREFIX_MAP)
if(FATORES_CXX_HAS_FILE_PREFIX_MAP)
  # Both, as the build directory may lie outside the sources.
  add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=." "-ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
endif()

if(MINGW)
  check_linker_flag(CXX "-Wl,--no-insert-timestamp" FATORES_LINKER_HAS_NO_TIMESTAMP)
  if(FATORES_LINKER_HAS_NO_TIMESTAMP)
    add_link_options("-Wl,--no-insert-timestamp")
  endif()
endif()
