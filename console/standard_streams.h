// SPDX-License-Identifier: GPL-3.0-or-later
// Attaches std::cin and std::cout to a platform's stream buffers for a run,
// with the program's flush policy, and detaches them afterwards.
#pragma once

#include <streambuf>

namespace console {

class StandardStreams {
public:
    // std::cin reads `input` and is tied to std::cout, which writes `output`
    // and is flushed after every write when it goes to a terminal.
    StandardStreams(std::streambuf& input, std::streambuf& output, bool output_is_terminal);
    // Flushes std::cout and gives both streams their earlier buffers back.
    ~StandardStreams();
    StandardStreams(const StandardStreams&) = delete;
    StandardStreams& operator=(const StandardStreams&) = delete;

private:
    std::streambuf* previous_input_;   // std::cin's buffer before
    std::streambuf* previous_output_;  // std::cout's buffer before
};

}  // namespace console
