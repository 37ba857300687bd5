# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows program's version information and application manifest,
# compiled by the resource compiler (windres, with MinGW) into fatores.exe.
enable_language(RC)
set(FATORES_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/windows/fatores.manifest)
configure_file(${CMAKE_CURRENT_LIST_DIR}/fatores.manifest.in ${FATORES_MANIFEST} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/fatores.rc.in ${CMAKE_CURRENT_BINARY_DIR}/windows/fatores.rc @ONLY)
target_sources(fatores PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/windows/fatores.rc)
# The resources include the manifest, which CMake does not see.
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/windows/fatores.rc PROPERTIES OBJECT_DEPENDS ${FATORES_MANIFEST})
