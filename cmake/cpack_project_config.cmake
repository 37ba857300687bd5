# Read by cpack for each generator. A Debian package carries the program
# and the Debian files (the gzipped manual page, the copyright file, the
# changelog), not the license text and the plain manual page that a plain
# install has: Debian keeps the GPL in /usr/share/common-licenses.
if(CPACK_GENERATOR STREQUAL "DEB")
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 fatores_build_dir)
  set(CPACK_INSTALL_CMAKE_PROJECTS
    "${fatores_build_dir};fatores;program;/"
    "${fatores_build_dir};fatores;debian;/")
endif()
