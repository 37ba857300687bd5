// The text a terminal shows for a line the program wrote, as a line editor
// must be told it to put the cursor in the screen's columns.
#pragma once

#include <string>
#include <string_view>

namespace console {

// `line` as the terminal shows it from column 1: each tab expanded with
// spaces up to the next of the terminal's tab stops, every 8 columns.
std::string shown_text(std::string_view line);

}  // namespace console
