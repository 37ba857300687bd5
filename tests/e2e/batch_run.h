// Runs the built program as a batch job: in a session of its own without a
// controlling terminal, input from a pipe or a file, output collected.
#pragma once

#include <string>

namespace e2e {

struct BatchResult {
    std::string output;  // everything written to standard output
    std::string errors;  // everything written to standard error
    int status = -1;     // the wait status
};

// Feeds `input` on standard input (through a pipe) and collects the output.
BatchResult run_batch(const std::string& program, const std::string& input);

// As run_batch, but standard output goes to the file at `output_path`.
BatchResult run_batch_to_file(const std::string& program, const std::string& input,
                              const std::string& output_path);

}  // namespace e2e
