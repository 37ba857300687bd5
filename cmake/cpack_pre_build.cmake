# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack once it has installed the files to package into its staging
# folder, before it packages them.

# ---- The RPM's times ----------------------------------------------------------

# rpmbuild only lowers the times newer than SOURCE_DATE_EPOCH to it
# (clamp_mtime_to_source_date_epoch), and a file older than the last
# commit, such as one checked out before it, would keep its own: every file
# and folder staged gets the time SOURCE_DATE_EPOCH.
if(CPACK_GENERATOR STREQUAL "RPM" AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  find_program(fatores_touch touch REQUIRED)
  find_program(fatores_find find REQUIRED)
  execute_process(COMMAND ${fatores_find} ${CPACK_TEMPORARY_DIRECTORY} -exec ${fatores_touch} -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
