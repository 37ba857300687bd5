# SPDX-License-Identifier: GPL-3.0-or-later
# GNU Readline edits the line typed at the prompt on a terminal. It is found
# through pkg-config (readline.pc) or, failing that, as a plain library and
# header; without it the program reads lines as the terminal's line mode
# gives them. Sets FATORES_READLINE_FOUND and the target fatores_readline.
# FATORES_READLINE=OFF builds without it even where it is installed.
option(FATORES_READLINE "Edit the line typed at the prompt with GNU Readline, where found" ON)
add_library(fatores_readline INTERFACE)
set(FATORES_READLINE_FOUND FALSE)

if(FATORES_READLINE)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(READLINE QUIET readline)
  endif()
  if(READLINE_FOUND)
    # Only the library and its headers: the compile flags that come with its
    # terminfo dependency (an older _XOPEN_SOURCE) would hide POSIX.1-2008.
    target_include_directories(fatores_readline INTERFACE ${READLINE_INCLUDE_DIRS})
    target_link_libraries(fatores_readline INTERFACE ${READLINE_LINK_LIBRARIES})
    set(FATORES_READLINE_FOUND TRUE)
  else()
    find_path(READLINE_INCLUDE_DIR readline/readline.h)
    find_library(READLINE_LIBRARY readline)
    if(READLINE_INCLUDE_DIR AND READLINE_LIBRARY)
      target_include_directories(fatores_readline INTERFACE ${READLINE_INCLUDE_DIR})
      target_link_libraries(fatores_readline INTERFACE ${READLINE_LIBRARY})
      set(FATORES_READLINE_FOUND TRUE)
    endif()
  endif()
endif()

if(NOT FATORES_READLINE)
  message(STATUS "GNU Readline left out (FATORES_READLINE=OFF): the prompt reads plain lines")
elseif(NOT FATORES_READLINE_FOUND)
  message(STATUS "GNU Readline not found: the prompt reads plain lines, without editing or history")
endif()
