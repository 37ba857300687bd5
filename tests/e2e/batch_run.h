// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built program as a batch job: in a session of its own without a
// controlling terminal, input from a pipe or a file, output collected. The
// one way the tests start the program without a terminal (in a cross build,
// through the emulator that runs it); PtyTerminal starts it in one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace e2e {

// Input given as pieces, each repeated, so that a test can feed hundreds of
// megabytes without holding them.
struct InputPiece {
    std::string text;
    std::size_t times = 1;
};

struct BatchOptions {
    enum class Input { pipe, dev_null, closed };
    // other_terminal: a pseudo-terminal that is not the program's controlling
    // one (it has none), in raw mode, so that the bytes come out as written,
    // and non-blocking; the test reads it as it reads the pipe.
    enum class Output { pipe, file, dev_full, closed, broken_pipe, other_terminal };

    std::vector<std::string> arguments;  // the program's command-line arguments

    Input input = Input::pipe;
    Output output = Output::pipe;
    std::string output_path;       // with Output::file
    bool sigpipe_ignored = false;  // start the program with SIGPIPE ignored
    // Keep standard input open after the last piece, until the program ends:
    // a program that should end on its own, without reading to the end.
    bool keep_input_open = false;
    // Hand the program both pipes in non-blocking mode, as some launchers do,
    // and hold the input back until its first output, so that its first read
    // finds the pipe empty.
    bool nonblocking_pipes = false;
    // Read standard output a little at a time, with a pause after each
    // read, and a pipe there holds one page: the program's writes find it
    // full, or a terminal with room for part of what they bring.
    bool slow_reader = false;
};

struct BatchResult {
    std::string output;       // everything written to standard output (Output::pipe)
    std::string errors;       // everything written to standard error
    int status = -1;          // the wait status; SIGKILL after a minute without an end
    long peak_memory_kb = 0;  // the program's peak resident memory
    double cpu_seconds = 0;   // the program's user and system time
};

BatchResult run_batch(const std::string& program, const std::vector<InputPiece>& input,
                      const BatchOptions& options = {});

// The common case: a short input through a pipe, output through a pipe.
inline BatchResult run_batch(const std::string& program, const std::string& input) {
    return run_batch(program, std::vector<InputPiece>{{input, 1}});
}

}  // namespace e2e
