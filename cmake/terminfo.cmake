# SPDX-License-Identifier: GPL-3.0-or-later
# The terminfo database, through libtinfo (which GNU Readline links too),
# tells the sequence that clears a terminal's screen, or that it has none. It
# is found through pkg-config (tinfo.pc, else ncurses.pc) or, failing that,
# as a plain library and header; without it the program knows the common
# terminals by name. Sets FATORES_TERMINFO_FOUND and the target
# fatores_terminfo. FATORES_TERMINFO=OFF builds without it even where it is
# installed.
option(FATORES_TERMINFO "Clear the screen as the terminfo database says, where found" ON)
add_library(fatores_terminfo INTERFACE)
set(FATORES_TERMINFO_FOUND FALSE)

if(FATORES_TERMINFO)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(TINFO QUIET tinfo)
    if(NOT TINFO_FOUND)
      pkg_check_modules(TINFO QUIET ncurses)
    endif()
  endif()
  if(TINFO_FOUND)
    # Only the library and its headers, as for Readline: its compile flags
    # (an older _XOPEN_SOURCE) would hide POSIX.1-2008.
    target_include_directories(fatores_terminfo INTERFACE ${TINFO_INCLUDE_DIRS})
    target_link_libraries(fatores_terminfo INTERFACE ${TINFO_LINK_LIBRARIES})
    set(FATORES_TERMINFO_FOUND TRUE)
  else()
    find_path(TINFO_INCLUDE_DIR term.h)
    find_library(TINFO_LIBRARY NAMES tinfo ncurses)
    if(TINFO_INCLUDE_DIR AND TINFO_LIBRARY)
      target_include_directories(fatores_terminfo INTERFACE ${TINFO_INCLUDE_DIR})
      target_link_libraries(fatores_terminfo INTERFACE ${TINFO_LIBRARY})
      set(FATORES_TERMINFO_FOUND TRUE)
    endif()
  endif()
endif()

if(NOT FATORES_TERMINFO_FOUND)
  message(STATUS "terminfo not found or left out: the screen clear knows the common terminals by name")
endif()
