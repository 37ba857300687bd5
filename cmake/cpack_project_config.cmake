# SPDX-License-Identifier: GPL-3.0-or-later
# Read by cpack for each generator, before it packages anything.

# ---- The sources' repository ----------------------------------------------

# Whether the sources are a git checkout of their own (not, say, a source
# archive unpacked inside some other checkout).
set(fatores_own_repo FALSE)
find_program(fatores_git git)
if(fatores_git)
  execute_process(COMMAND ${fatores_git} -C ${CPACK_FATORES_SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
  if(status EQUAL 0)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${CPACK_FATORES_SOURCE_DIR}" source_dir)
    if(top STREQUAL source_dir)
      set(fatores_own_repo TRUE)
    endif()
  endif()
endif()

# ---- Time stamps ------------------------------------------------------------

# Every time stamp in the packages is SOURCE_DATE_EPOCH, so that two builds
# of the same sources give the same bytes. When it is not set, it is the
# time of the last commit; in a source archive, without git, the time the
# archive's SOURCE_DATE_EPOCH file records (written by package_source).
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(fatores_epoch "")
  if(fatores_own_repo)
    execute_process(COMMAND ${fatores_git} -C ${CPACK_FATORES_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE fatores_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  elseif(EXISTS ${CPACK_FATORES_SOURCE_DIR}/SOURCE_DATE_EPOCH)
    file(STRINGS ${CPACK_FATORES_SOURCE_DIR}/SOURCE_DATE_EPOCH fatores_epoch LIMIT_COUNT 1)
  endif()
  if(fatores_epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${fatores_epoch})
  else()
    message(WARNING "Neither git nor a SOURCE_DATE_EPOCH file gives the sources' time: "
                    "the packages carry the time of this run")
  endif()
endif()
# A zip records its members' times as local time; in UTC, packagers in two
# time zones make the same bytes.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(ENV{TZ} UTC0)
endif()

# ---- The Debian package -----------------------------------------------------

# It carries the program, the gzipped manual page and the Debian files (the
# copyright file, the changelog, the lintian overrides), not the license
# text that a plain install has: Debian keeps the GPL in
# /usr/share/common-licenses.
if(CPACK_GENERATOR STREQUAL "DEB")
  # Depends comes from dpkg-shlibdeps; without it CPack would write a
  # package that installs where its libraries are missing.
  # Looked for where the shell would find it: on PATH.
  find_program(fatores_shlibdeps dpkg-shlibdeps NO_CMAKE_PATH NO_CMAKE_ENVIRONMENT_PATH NO_CMAKE_SYSTEM_PATH)
  if(NOT fatores_shlibdeps)
    message(FATAL_ERROR "dpkg-shlibdeps is missing, and without it the package would have no Depends. "
                        "It comes with the Debian package dpkg-dev: apt-get install dpkg-dev")
  endif()
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 fatores_build_dir)
  set(CPACK_INSTALL_CMAKE_PROJECTS
    "${fatores_build_dir};fatores;program;/"
    "${fatores_build_dir};fatores;manual_gz;/"
    "${fatores_build_dir};fatores;debian;/")
endif()

# ---- The RPM ----------------------------------------------------------------

# The program and the README, the license in the licenses' folder, and the
# manual page gzipped, as rpmbuild's own scripts would leave it (the build
# recipe CPack writes for rpmbuild turns them off).
if(CPACK_GENERATOR STREQUAL "RPM")
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 fatores_build_dir)
  set(CPACK_INSTALL_CMAKE_PROJECTS
    "${fatores_build_dir};fatores;program;/"
    "${fatores_build_dir};fatores;rpm_license;/"
    "${fatores_build_dir};fatores;manual_gz;/")
endif()

# ---- The source archive -----------------------------------------------------

# The files git tracks, as they are in the working tree, and the
# SOURCE_DATE_EPOCH file; no build tree, package or editor's file. Without
# git (a source archive packaged again) the tree as it is, less its build
# trees and the packages at its top. They are staged in a folder named as
# the archive's top folder, from which cpack_post_build.cmake makes the
# archive again with tar, its members in an order and with owners, modes
# and times of their own.

# The files are copied by tar, from a list git writes with NUL ends or from
# the tree itself: a name is never a CMake list element, where a ";" would
# split it and a "[" would join it to the names after it.
find_program(fatores_tar tar)

# Without git, the tree less its build trees, whatever their names: any
# folder CMake has configured (it holds a CMakeCache.txt), the build folder
# packaging now included, which would otherwise be copied into itself.
# A build in the sources' own folder has its cache at the top: there only
# the packages are left out.
function(fatores_copy_tree from to)
  set(leave_out --anchored --wildcards --no-wildcards-match-slash)
  foreach(package IN ITEMS "*.deb" "*.rpm" "*.zip" "*.tar.gz" "SHA256SUMS")
    list(APPEND leave_out "--exclude=./${package}")
  endforeach()
  file(REAL_PATH ${from} real_from)
  file(REAL_PATH ${CPACK_FATORES_BINARY_DIR} in_use)
  if(NOT real_from STREQUAL in_use)
    list(APPEND leave_out --exclude-tag-all=CMakeCache.txt)
  endif()
  execute_process(COMMAND ${fatores_tar} --create --file=- --format=gnu ${leave_out} --directory=${from} .
                  COMMAND ${fatores_tar} --extract --file=- --preserve-permissions --no-same-owner --directory=${to}
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# With git, the files it tracks, as they are in the working tree; one
# deleted there but not yet from the index is left out.
function(fatores_copy_tracked from to)
  execute_process(COMMAND ${fatores_git} -C ${from} ls-files -z
                  COMMAND ${fatores_tar} --create --file=- --format=gnu --null --verbatim-files-from
                          --no-recursion --ignore-failed-read --warning=no-failed-read
                          --directory=${from} --files-from=-
                  COMMAND ${fatores_tar} --extract --file=- --preserve-permissions --no-same-owner --directory=${to}
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()

if(CPACK_PACKAGE_FILE_NAME STREQUAL CPACK_SOURCE_PACKAGE_FILE_NAME)
  set(stage ${CPACK_FATORES_BINARY_DIR}/source-archive/${CPACK_SOURCE_PACKAGE_FILE_NAME})
  file(REMOVE_RECURSE ${CPACK_FATORES_BINARY_DIR}/source-archive)
  file(MAKE_DIRECTORY ${stage})
  if(NOT fatores_tar)
    message(FATAL_ERROR "tar is missing; the source archive is made with GNU tar")
  endif()
  if(fatores_own_repo)
    fatores_copy_tracked(${CPACK_FATORES_SOURCE_DIR} ${stage})
  else()
    fatores_copy_tree(${CPACK_FATORES_SOURCE_DIR} ${stage})
  endif()
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    file(WRITE ${stage}/SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}\n")
  endif()
  set(CPACK_INSTALLED_DIRECTORIES "${stage};/")
  set(CPACK_IGNORE_FILES "")
endif()
