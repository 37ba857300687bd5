# SPDX-License-Identifier: GPL-3.0-or-later
# fatores_build_test_files_at_Og(TARGET...)
#
# The test programs' own files are built at -Og in every build but Debug:
# the test command builds them some fourteen times (compilers, sanitizers,
# Windows, each cross target), and at -Og (GCC's level for the edit, build
# and debug cycle; -O1 to clang) they build in half the time of -O3. Their
# time is spent in the program's code, which they link from its libraries
# or, where a target lists one of the program's files itself (console/,
# decompose/, dialogue/), build with the build's own flags. Called at the
# end of each folder of tests, for the targets made there (source
# properties are the folder's).
#
# A file is the program's by its path, compared as a path: a checkout's
# folder may hold characters a regular expression would read ("c++",
# "fatores-1.0+ds").
# fatores_test_files(TARGET OUT): the files of TARGET that are the test's own,
# not the program's, into the variable OUT.
function(fatores_test_files target out)
  set(program_folders)
  foreach(folder console decompose dialogue)
    list(APPEND program_folders "${PROJECT_SOURCE_DIR}/${folder}")
  endforeach()
  get_target_property(sources ${target} SOURCES)
  set(test_files)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE path)
    set(ours FALSE)
    foreach(folder IN LISTS program_folders)
      cmake_path(IS_PREFIX folder "${path}" NORMALIZE in_folder)
      if(in_folder)
        set(ours TRUE)
      endif()
    endforeach()
    if(NOT ours)
      list(APPEND test_files "${source}")
    endif()
  endforeach()
  set(${out} "${test_files}" PARENT_SCOPE)
endfunction()

function(fatores_build_test_files_at_Og)
  foreach(target IN LISTS ARGN)
    if(NOT TARGET ${target})
      continue()
    endif()
    fatores_test_files(${target} test_files)
    if(test_files)
      set_property(SOURCE ${test_files} APPEND PROPERTY COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-Og>)
    endif()
  endforeach()
endfunction()
