# SPDX-License-Identifier: GPL-3.0-or-later
# The compile and link flags of a release a distribution takes as it is.
#
# A packager's flags come from the environment at the first configure:
# CXXFLAGS and LDFLAGS, which CMake reads by itself, and CPPFLAGS, which it
# does not: FATORES_CPPFLAGS takes it over and hands it to every compile.
#
# Hardening, by default, for GCC and Clang on Linux, as Debian's
# hardening=+all gives it: the strong stack protector, stack clash
# protection, control-flow protection where the target has it,
# _FORTIFY_SOURCE (level 3 where the compiler and the C library know it,
# else 2) in the optimised configurations, a position-independent
# executable, and full RELRO (-z relro -z now). The Windows linker's
# defaults (dynamic base, NX, high-entropy addresses for 64 bits) stay as
# they are. FATORES_HARDENING=OFF leaves the hardening out.
#
# Our flags go in front of the packager's, so that a packager's flag that
# undoes one of them (-fno-stack-protector, -Wl,-z,lazy) has the last word;
# when the packager's flags set _FORTIFY_SOURCE themselves, ours is left
# out. A sanitizer build (-fsanitize= in CMAKE_CXX_FLAGS) gets no
# _FORTIFY_SOURCE: the fortified wrappers of the C library would check
# accesses in the sanitizer's place, and less thoroughly.

set(FATORES_CPPFLAGS "$ENV{CPPFLAGS}" CACHE STRING
  "Preprocessor flags for every compile; CPPFLAGS from the environment at the first configure")
option(FATORES_HARDENING "Build with the stack protector, _FORTIFY_SOURCE, PIE and full RELRO, where the compiler has them" ON)

set(fatores_compile_defaults "")
set(fatores_link_defaults "")

if(FATORES_HARDENING AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  include(CheckCXXCompilerFlag)
  include(CheckCXXSourceCompiles)
  include(CheckLinkerFlag)
  include(CheckPIESupported)

  foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "FATORES_CXX_HAS${flag}" has_flag)
    check_cxx_compiler_flag(${flag} ${has_flag})
    if(${has_flag})
      string(APPEND fatores_compile_defaults " ${flag}")
    endif()
  endforeach()

  check_linker_flag(CXX "-Wl,-z,relro,-z,now" FATORES_LINKER_HAS_BIND_NOW)
  if(FATORES_LINKER_HAS_BIND_NOW)
    string(APPEND fatores_link_defaults " -Wl,-z,relro,-z,now")
  endif()

  # -fPIE for every object and -pie for the executables.
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)

  set(packager_flags "${CMAKE_CXX_FLAGS} ${FATORES_CPPFLAGS}")
  if(NOT packager_flags MATCHES "_FORTIFY_SOURCE" AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    # glibc falls back to level 2 without a word where level 3 is beyond the
    # compiler; the test asks for the level it actually gets.
    set(CMAKE_REQUIRED_FLAGS "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3")
    check_cxx_source_compiles([[
      #include <cstring>
      #if !defined(__USE_FORTIFY_LEVEL) || __USE_FORTIFY_LEVEL < 3
      #error no _FORTIFY_SOURCE=3
      #endif
      int main() { return 0; }
    ]] FATORES_HAS_FORTIFY_3)
    unset(CMAKE_REQUIRED_FLAGS)
    if(FATORES_HAS_FORTIFY_3)
      set(fortify -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3)
    else()
      set(fortify -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
    endif()
    # _FORTIFY_SOURCE needs the optimiser (the C library warns without it):
    # the optimised configurations, and any other whose flags ask for it
    # (a packager's None with -O2).
    if(CMAKE_CONFIGURATION_TYPES OR CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
      add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${fortify}>")
    elseif(CMAKE_BUILD_TYPE STREQUAL "Debug")
      # -O0: nothing to fortify with.
    else()
      string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
      if("${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${type}}" MATCHES "(^| )-O([1-3sgz]|fast)?( |$)")
        add_compile_options(${fortify})
      endif()
    endif()
  endif()
endif()

# Ours first, then the packager's preprocessor flags, then the cache's
# CMAKE_CXX_FLAGS (CXXFLAGS); for this directory and those below it.
set(compile_flags ${fatores_compile_defaults} ${FATORES_CPPFLAGS} ${CMAKE_CXX_FLAGS})
set(link_flags ${fatores_link_defaults} ${CMAKE_EXE_LINKER_FLAGS})
foreach(kind compile link)
  # One blank between flags, none at the ends.
  list(JOIN ${kind}_flags " " ${kind}_flags)
  string(REGEX REPLACE "  +" " " ${kind}_flags "${${kind}_flags}")
  string(STRIP "${${kind}_flags}" ${kind}_flags)
endforeach()
set(CMAKE_CXX_FLAGS "${compile_flags}")
set(CMAKE_EXE_LINKER_FLAGS "${link_flags}")
