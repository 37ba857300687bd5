// SPDX-License-Identifier: GPL-3.0-or-later
#include "standard_streams.h"

#include <iostream>

namespace console {

// Swaps the buffers under std::cin and std::cout while the object lives; the ones passed in must
// outlive it.
StandardStreams::StandardStreams(std::streambuf& input, std::streambuf& output, bool output_is_terminal)
    : previous_input_(std::cin.rdbuf(&input)), previous_output_(std::cout.rdbuf(&output)) {
    std::cin.tie(&std::cout);
    if (output_is_terminal) std::cout.setf(std::ios::unitbuf);
}

StandardStreams::~StandardStreams() {
    // Comes before the swap, since flush() reaches only the buffer attached now.
    std::cout.flush();
    std::cin.rdbuf(previous_input_);
    std::cout.rdbuf(previous_output_);
}

}  // namespace console
