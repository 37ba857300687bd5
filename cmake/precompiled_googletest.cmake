# SPDX-License-Identifier: GPL-3.0-or-later
# fatores_precompile_googletest(FIRST [TARGET...])
#
# GoogleTest's header, precompiled once, for the test program FIRST, and read
# by the test's own files of FIRST and of each TARGET. Parsing it takes about
# a second in each file, as long as the rest of a typical test file takes,
# and the test command builds the tests some fifteen times. The program's
# files that a target lists are left as they are: they include no
# GoogleTest. Needs fatores_test_files (test_files_at_Og.cmake).
function(fatores_precompile_googletest first)
  foreach(target IN ITEMS ${first} ${ARGN})
    if(NOT TARGET ${target})
      continue()
    endif()
    if(target STREQUAL first)
      target_precompile_headers(${target} PRIVATE <gtest/gtest.h>)
      # At the level of the files that read it: a function compiled into
      # the header keeps the header's level, and instrumented at -O2 by the
      # sanitizers it takes longer than the parse saved.
      set_property(SOURCE "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/cmake_pch.hxx.cxx" APPEND
                   PROPERTY COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-Og>)
    else()
      target_precompile_headers(${target} REUSE_FROM ${first})
    endif()
    get_target_property(sources ${target} SOURCES)
    fatores_test_files(${target} test_files)
    foreach(source IN LISTS sources)
      if(NOT source IN_LIST test_files)
        set_property(SOURCE ${source} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endforeach()
endfunction()
