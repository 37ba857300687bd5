// The console session on POSIX systems: standard streams over descriptors 0
// and 1, and the controlling terminal for the screen and the keyboard.

#include <unistd.h>

#include "../console.h"
#include "../standard_streams.h"
#include "fd_streambuf.h"
#include "standard_input.h"
#include "terminal.h"
#include "terminal_mode.h"

namespace console {
namespace {

// The session's line for a lost transcript, for the broken pipe below,
// which the output buffer calls without a way back to the session.
std::string_view broken_pipe_line;

// Nobody reads the transcript any more: end now, as a write error.
void end_on_broken_pipe() {
    posix::restore_terminal();
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, broken_pipe_line.data(), broken_pipe_line.size());
    ::_exit(1);
}

}  // namespace

struct Session::Platform {
    bool output_is_terminal = ::isatty(STDOUT_FILENO) != 0;
    posix::FdOutputBuffer output{STDOUT_FILENO, end_on_broken_pipe};                                 // under std::cout
    std::unique_ptr<std::streambuf> input = posix::make_standard_input(output, output_is_terminal);  // under std::cin
    StandardStreams streams{*input, output, output_is_terminal};  // std::cin and std::cout on them
    posix::Terminal terminal;                                     // screen and keyboard
};

Session::Session(std::string_view output_lost_line)
    : output_lost_line_(output_lost_line), platform_(std::make_unique<Platform>()), pending_key_(Key::no_second) {
    broken_pipe_line = output_lost_line;
    posix::install_signal_handlers();
}

Session::~Session() = default;

void Session::clrscr() { platform_->terminal.clear(); }

bool Session::wait_for_key(Key& key) { return platform_->terminal.wait_for_key(key); }

bool Session::all_written() const { return platform_->output.all_written(); }

}  // namespace console
