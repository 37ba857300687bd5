// SPDX-License-Identifier: GPL-3.0-or-later
// The text a terminal shows for a line the program wrote, as a line editor
// must be told it to put the cursor in the screen's columns.
#pragma once

#include <string>
#include <string_view>

namespace console::posix {

// `line` as a terminal `columns` wide shows it when written from column 1:
// each tab expanded with spaces up to the next of the terminal's tab stops,
// every 8 columns, or up to the last column when no stop is left on the
// screen line. A line longer than the screen wraps onto the next screen line
// when a character follows the last column, and a tab there moves nothing.
// The rows are given one after the other, as the editor wraps its prompt at
// the same width. `columns` 0 stands for a width not known: no last column.
std::string shown_text(std::string_view line, int columns = 0);

}  // namespace console::posix
