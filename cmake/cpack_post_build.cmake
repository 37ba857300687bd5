# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack after it has made its packages, before it copies them to the
# build directory: finishes the .deb, makes the source archive again and
# writes SHA256SUMS.

# ---- The .deb's Installed-Size ----------------------------------------------

# CPack counts the staged files' disk blocks; dpkg, and so apt and lintian,
# count each regular file's size in KiB rounded up, and 1 for every other
# entry (each directory, the top one included). The package is built again
# by dpkg-deb from CPack's, with that figure: its members and file dates
# come from SOURCE_DATE_EPOCH, its files are sorted and owned by root.
function(fatores_installed_size root result)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true ${root}/*)
  set(kib 1)
  foreach(entry IN LISTS entries)
    string(FIND "${entry}/" "${root}/DEBIAN/" control_part)
    if(control_part EQUAL 0)
      continue()
    endif()
    if(IS_SYMLINK ${entry} OR IS_DIRECTORY ${entry})
      math(EXPR kib "${kib} + 1")
    else()
      file(SIZE ${entry} bytes)
      math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()
  set(${result} ${kib} PARENT_SCOPE)
endfunction()

function(fatores_finish_deb deb)
  find_program(dpkg_deb dpkg-deb REQUIRED)
  get_filename_component(folder ${deb} DIRECTORY)
  set(tree ${folder}/fatores-deb-tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${dpkg_deb} --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  # The lintian override says that no call is fortified; where this
  # compiler did fortify one (a __*_chk function in the program's string
  # table), it would be an unused override, and it goes.
  set(override usr/share/lintian/overrides/fatores)
  file(GLOB programs ${tree}/usr/bin/*)
  set(fortified "")
  foreach(program IN LISTS programs)
    file(STRINGS ${program} names REGEX "^__[a-z0-9_]+_chk$")
    list(REMOVE_ITEM names __stack_chk_fail __stack_chk_guard)
    list(APPEND fortified ${names})
  endforeach()
  if(fortified AND EXISTS ${tree}/${override})
    # The package's one override, in folders of its own.
    file(REMOVE_RECURSE ${tree}/usr/share/lintian)
    file(STRINGS ${tree}/DEBIAN/md5sums sums)
    list(FILTER sums EXCLUDE REGEX "  ${override}$")
    list(JOIN sums "\n" sums)
    file(WRITE ${tree}/DEBIAN/md5sums "${sums}\n")
  endif()
  fatores_installed_size(${tree} kib)
  file(READ ${tree}/DEBIAN/control control)
  if(control MATCHES "\nInstalled-Size: [0-9]+\n")
    string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" control "${control}")
  else()
    string(APPEND control "Installed-Size: ${kib}\n")
  endif()
  file(WRITE ${tree}/DEBIAN/control "${control}")
  file(REMOVE ${deb})
  execute_process(COMMAND ${dpkg_deb} --root-owner-group -Zxz --build ${tree} ${deb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    fatores_finish_deb(${package})
  endif()
endforeach()

# ---- The source archive -----------------------------------------------------

# CPack's archive carries its maker's permission bits, user and group, and
# the order the file system lists the files in. It is made again from the
# same stage (cpack_project_config.cmake), as the .deb is made: names
# sorted, owned by root (0/0), modes 644 and 755 (755 where the maker's
# file is executable at all), every time SOURCE_DATE_EPOCH, and gzip -9n,
# which writes neither the file's name nor a time.
function(fatores_remake_source_archive archive)
  find_program(tar_program tar REQUIRED)
  find_program(gzip_program gzip REQUIRED)
  set(times "")
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(times --mtime=@$ENV{SOURCE_DATE_EPOCH})
  endif()
  file(REMOVE ${archive})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
            ${tar_program} --create --file=- --format=gnu --sort=name --owner=root:0 --group=root:0
            --mode=u=rwX,go=rX ${times} --no-acls --no-xattrs --no-selinux
            --directory=${CPACK_FATORES_BINARY_DIR}/source-archive ${CPACK_SOURCE_PACKAGE_FILE_NAME}
    COMMAND ${gzip_program} -9n
    OUTPUT_FILE ${archive}
    COMMAND_ERROR_IS_FATAL ANY)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(package_name ${package} NAME)
  if(package_name STREQUAL "${CPACK_SOURCE_PACKAGE_FILE_NAME}.tar.gz"
     AND CPACK_PACKAGE_FILE_NAME STREQUAL CPACK_SOURCE_PACKAGE_FILE_NAME)
    fatores_remake_source_archive(${package})
  endif()
endforeach()

# ---- SHA256SUMS -------------------------------------------------------------

# One line per package in the build directory, as sha256sum writes them
# (sha256sum -c SHA256SUMS checks them); a package made again gets its new
# line, and the lines of the others stay.
set(sums_file ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS)
set(lines "")
if(EXISTS ${sums_file})
  file(STRINGS ${sums_file} old_lines)
  foreach(line IN LISTS old_lines)
    if(line MATCHES "^[0-9a-f]+  (.+)$" AND EXISTS ${CPACK_PACKAGE_DIRECTORY}/${CMAKE_MATCH_1})
      set(name ${CMAKE_MATCH_1})
      set(replaced FALSE)
      foreach(package IN LISTS CPACK_PACKAGE_FILES)
        get_filename_component(package_name ${package} NAME)
        if(package_name STREQUAL name)
          set(replaced TRUE)
        endif()
      endforeach()
      if(NOT replaced)
        list(APPEND lines "${line}")
      endif()
    endif()
  endforeach()
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SHA256 ${package} sum)
  get_filename_component(package_name ${package} NAME)
  list(APPEND lines "${sum}  ${package_name}")
endforeach()
list(SORT lines)
list(JOIN lines "\n" text)
file(WRITE ${sums_file} "${text}\n")
