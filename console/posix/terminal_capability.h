// SPDX-License-Identifier: GPL-3.0-or-later
// What the terminal the program talks to can do, as its own description says:
// the terminfo database entry of the terminal type TERM names.
#pragma once

#include <string>

namespace console::posix {

// The bytes that blank the screen of the terminal `fd` and put the cursor at
// its top-left: its terminfo `clear` capability, without padding. Empty when
// the terminal has none (a dumb terminal, such as Emacs' shell buffers), its
// type is unknown, or TERM is unset: no control sequence then.
std::string clear_screen_sequence(int fd);

}  // namespace console::posix
