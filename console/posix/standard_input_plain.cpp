// SPDX-License-Identifier: GPL-3.0-or-later
// Standard input without a line editor: the lines a terminal's line mode
// gives, or whatever a pipe or a file holds.

#include <unistd.h>

#include "standard_input.h"

namespace console::posix {

std::unique_ptr<std::streambuf> make_standard_input(const FdOutputBuffer&, bool) {
    return std::make_unique<FdInputBuffer>(STDIN_FILENO);
}

}  // namespace console::posix
