# SPDX-License-Identifier: GPL-3.0-or-later
# Which files fatores_build_test_files_at_Og builds at -Og: a test's own
# files, not the program's that a test target lists, whatever characters the
# checkout's folder holds and however the file is named (absolute, or
# relative to the folder of tests). Configures a small project of its own
# under WORK, in a folder named like a Debian source folder under "c++".
#
# cmake -DMODULE=<cmake/test_files_at_Og.cmake> -DWORK=<folder> -P test_files_at_Og_test.cmake
cmake_minimum_required(VERSION 3.20)
set(root "${WORK}/c++ sources/fatores-1.0+ds")
file(REMOVE_RECURSE "${WORK}")
foreach(file tests/unit/a_test.cpp tests/e2e/b_run.cpp console/posix/stream_buffers.cpp decompose/decompose.cpp
             dialogue/dialogue.cpp consoles/not_ours.cpp)
  file(WRITE "${root}/${file}" "")
endforeach()
file(WRITE "${root}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.20)
project(fixture LANGUAGES NONE)
add_subdirectory(tests)
")
file(WRITE "${root}/tests/CMakeLists.txt" "include(\"${MODULE}\")
add_custom_target(listed SOURCES unit/a_test.cpp \${CMAKE_CURRENT_SOURCE_DIR}/e2e/b_run.cpp
  \${PROJECT_SOURCE_DIR}/console/posix/stream_buffers.cpp ../decompose/decompose.cpp
  \${PROJECT_SOURCE_DIR}/tests/../dialogue/dialogue.cpp ../consoles/not_ours.cpp)
fatores_build_test_files_at_Og(listed not_a_target)
get_target_property(sources listed SOURCES)
foreach(source IN LISTS sources)
  get_source_file_property(options \"\${source}\" COMPILE_OPTIONS)
  cmake_path(GET source FILENAME name)
  message(STATUS \"options of \${name}: \${options}\")
endforeach()
")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${root}" -B "${root}/build" OUTPUT_VARIABLE out ERROR_VARIABLE out
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the project in \"${root}\" did not configure:\n${out}")
endif()

set(faults "")
set(tests_files a_test.cpp b_run.cpp not_ours.cpp)
foreach(name ${tests_files} stream_buffers.cpp decompose.cpp dialogue.cpp)
  if(NOT out MATCHES "options of ${name}: ([^\n]*)")
    string(APPEND faults "  ${name}: not listed\n")
    continue()
  endif()
  set(options "${CMAKE_MATCH_1}")
  if(name IN_LIST tests_files AND NOT options MATCHES "-Og")
    string(APPEND faults "  ${name}, a test's file, is not built at -Og: '${options}'\n")
  elseif(NOT name IN_LIST tests_files AND options MATCHES "-Og")
    string(APPEND faults "  ${name}, the program's file, is built at -Og: '${options}'\n")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "test files at -Og, in \"${root}\":\n${faults}${out}")
endif()
message(STATUS "test files at -Og: the tests' files have it, the program's do not")
