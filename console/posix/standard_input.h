// SPDX-License-Identifier: GPL-3.0-or-later
// The stream buffer under std::cin: the lines a user edits at the prompt,
// when standard input is a terminal and the program was built with GNU
// Readline, and plain reads of the descriptor otherwise.
#pragma once

#include <memory>
#include <streambuf>

#include "stream_buffers.h"

namespace console::posix {

// The buffer for standard input. `output` is the buffer under std::cout;
// when it goes to the terminal, the line it ends with is the prompt the
// editor continues.
std::unique_ptr<std::streambuf> make_standard_input(const FdOutputBuffer& output, bool output_is_terminal);

}  // namespace console::posix
