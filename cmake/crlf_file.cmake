# SPDX-License-Identifier: GPL-3.0-or-later
# Copies INPUT to OUTPUT with CR LF line ends, for the Windows zip: a text
# with LF line ends shows as one long line in older Notepads. Lines that
# already end in CR LF stay as they are. Run with cmake -P.
file(READ ${INPUT} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
get_filename_component(output_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_dir})
file(WRITE ${OUTPUT} "${text}")
