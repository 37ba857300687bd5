# SPDX-License-Identifier: GPL-3.0-or-later
# Where `cmake --install` puts fatores, and the packages CPack makes of it:
# in the build directory, `cpack -G DEB` on Debian, `cpack -G RPM` (with
# rpmbuild) for Fedora, openSUSE and the like, `cpack -G ZIP` in a
# Windows cross build, and `cpack --config CPackSourceConfig.cmake` (the
# target package_source) for the source archive, which holds the files git
# tracks. Each package gets its line in SHA256SUMS beside it.
#
# Install components:
#   program   the executable and the README
#   license   the license text
#   manual    the manual page, as written
#   manual_gz the manual page gzipped, as the packages have it
#   debian    what a Debian package has instead of the license: a
#             machine-readable copyright file, the gzipped changelog and
#             the lintian overrides
#   rpm_license the license text where the RPM systems keep licenses
# The last three are left out of a plain install; the .deb is made of
# program + manual_gz + debian, the RPM of program + rpm_license +
# manual_gz (see cpack_project_config.cmake).

set(fatores_maintainer "fatores maintainers <maintainers@users.noreply.c-seed-2ce15d91.example>"
  CACHE STRING "The packages' maintainer, as Name <address>")
set(fatores_homepage "https://fatores.c-seed-2ce15d91.example/"
  CACHE STRING "The project's home page, the RPM's URL")

if(WIN32)
  # A Windows zip holds the program and, beside it, a short README for
  # Windows users and the license, both with the CR LF line ends Notepad
  # and every other Windows editor expect.
  install(TARGETS fatores RUNTIME DESTINATION . COMPONENT program)
  set(windows_docs ${CMAKE_CURRENT_BINARY_DIR}/windows)
  # The README names the version and the zip's folder.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(FATORES_ZIP_SYSTEM win64)
  else()
    set(FATORES_ZIP_SYSTEM win32)
  endif()
  configure_file(doc/README-windows.txt ${windows_docs}/README-windows.txt @ONLY)
  foreach(pair "${windows_docs}/README-windows.txt;README.txt"
               "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE;LICENSE.txt")
    list(GET pair 0 source)
    list(GET pair 1 converted)
    add_custom_command(
      OUTPUT ${windows_docs}/${converted}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${source} -DOUTPUT=${windows_docs}/${converted}
              -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/crlf_file.cmake
      DEPENDS ${source} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/crlf_file.cmake
      COMMENT "Writing ${converted} with CR LF line ends"
      VERBATIM)
    list(APPEND windows_doc_files ${windows_docs}/${converted})
  endforeach()
  add_custom_target(windows_docs ALL DEPENDS ${windows_doc_files})
  install(FILES ${windows_docs}/README.txt DESTINATION . COMPONENT program)
  install(FILES ${windows_docs}/LICENSE.txt DESTINATION . COMPONENT license)
else()
  include(GNUInstallDirs)
  install(TARGETS fatores RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  # A stripped install (`cmake --install --strip`, and the .deb) leaves out
  # the compilers' version notes too, as Debian's dh_strip does.
  if(CMAKE_OBJCOPY)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:fatores>\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()" COMPONENT program)
  endif()
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT license)
  # The manual page names the version in its header.
  set(manual_page ${CMAKE_CURRENT_BINARY_DIR}/doc/fatores.1)
  configure_file(doc/fatores.1.in ${manual_page} @ONLY)
  install(FILES ${manual_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT manual)

  # The packages want these compressed with gzip -9n: best compression, no
  # name or time stamp in the header, so that a rebuild gives the same bytes.
  find_program(GZIP_PROGRAM gzip REQUIRED)
  set(debian_dir ${CMAKE_CURRENT_BINARY_DIR}/debian)
  foreach(pair "${manual_page};fatores.1.gz" "${CMAKE_CURRENT_SOURCE_DIR}/doc/changelog;changelog.gz")
    list(GET pair 0 source)
    list(GET pair 1 compressed)
    add_custom_command(
      OUTPUT ${debian_dir}/${compressed}
      COMMAND ${CMAKE_COMMAND} -DGZIP=${GZIP_PROGRAM} -DINPUT=${source}
              -DOUTPUT=${debian_dir}/${compressed} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/gzip_file.cmake
      DEPENDS ${source} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/gzip_file.cmake
      COMMENT "Compressing ${compressed} for the packages"
      VERBATIM)
    list(APPEND debian_files ${debian_dir}/${compressed})
  endforeach()
  add_custom_target(debian_files ALL DEPENDS ${debian_files})
  install(FILES ${debian_dir}/fatores.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT manual_gz EXCLUDE_FROM_ALL)
  install(FILES doc/copyright ${debian_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES doc/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
    RENAME fatores COMPONENT debian EXCLUDE_FROM_ALL)
  # rpmbuild marks every file under /usr/share/doc as documentation, which
  # `rpm --excludedocs` and dnf's tsflags=nodocs (container images) leave
  # out; the license must be installed all the same, so it goes where
  # Fedora and openSUSE keep licenses, marked as one.
  set(fatores_rpm_licensedir ${CMAKE_INSTALL_DATAROOTDIR}/licenses/fatores)
  install(FILES LICENSE DESTINATION ${fatores_rpm_licensedir} COMPONENT rpm_license EXCLUDE_FROM_ALL)

  # Without dpkg-shlibdeps CPack writes a .deb with no Depends at all;
  # packaging then stops (cpack_project_config.cmake), and this says why
  # in advance.
  find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
  if(NOT DPKG_SHLIBDEPS_PROGRAM)
    message(STATUS "dpkg-shlibdeps not found: the Debian package (cpack -G DEB) needs it; install dpkg-dev")
  endif()
endif()

set(CPACK_PACKAGE_NAME fatores)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "fatores maintainers")
set(CPACK_PACKAGE_CONTACT ${fatores_maintainer})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive decomposition of integers into prime factors")
set(CPACK_PACKAGE_DESCRIPTION
  "fatores asks for a whole number at the console and writes its prime
factors in increasing order, each as often as it divides the number,
then how many factors the number has, and says when it is prime. It then
waits for a key, clears the screen and asks again; zero ends it. The
dialogue is in Portuguese.

Numbers are signed 32-bit, in decimal, hexadecimal (0x1F) or octal (010).
Read from a pipe or a file, the dialogue runs straight through.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_project_config.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_pre_build.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_post_build.cmake)
# For those scripts.
set(CPACK_FATORES_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
set(CPACK_FATORES_BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR})

# The source archive: fatores-<version>.tar.gz, the files git tracks under
# a folder of the same name.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME fatores-${PROJECT_VERSION})

if(WIN32)
  # fatores-<version>-win32.zip or -win64.zip (CPack names the system).
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
  # fatores_<version>_<arch>.deb
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends computed from the binary by dpkg-shlibdeps: libc, libstdc++
  # and whatever else it links, Readline included.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

  # fatores-<version>-<release>.<arch>.rpm, as rpmlint and dnf name it;
  # Requires comes from rpmbuild's reading of the binary.
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_PACKAGE_LICENSE GPL-3.0-or-later)
  set(CPACK_RPM_PACKAGE_GROUP "Applications/Engineering")
  set(CPACK_RPM_PACKAGE_URL ${fatores_homepage})
  # Capitalised, as RPM summaries are (a Debian synopsis is not).
  set(CPACK_RPM_PACKAGE_SUMMARY "Interactive decomposition of integers into prime factors")
  set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
  # The system's folders belong to the filesystem package, not to this one.
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1 /usr/share/licenses)
  set(CPACK_RPM_USER_FILELIST "%license /usr/${fatores_rpm_licensedir}/LICENSE")
  # The build's time, host and every file's time from SOURCE_DATE_EPOCH, so
  # that two builds give the same bytes; the packager named as for the .deb.
  set(CPACK_RPM_SPEC_MORE_DEFINE "%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _buildhost reproducible
%define _build_id_links none
%define packager ${fatores_maintainer}")
endif()

include(CPack)
