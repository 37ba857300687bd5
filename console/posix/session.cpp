// The console session on POSIX systems: standard streams over descriptors 0
// and 1, and the controlling terminal for the screen and the keyboard.

#include <iostream>
#include <unistd.h>

#include "../console.h"
#include "fd_streambuf.h"
#include "raw_mode.h"
#include "terminal.h"

namespace console {
namespace {

// Nobody reads the transcript any more: end now, as a write error.
void end_on_broken_pipe() {
    posix::restore_terminal();
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, output_lost_message, sizeof output_lost_message - 1);
    ::_exit(1);
}

}  // namespace

struct Session::Platform {
    posix::FdInputBuffer input{STDIN_FILENO};                          // under std::cin
    posix::FdOutputBuffer output{STDOUT_FILENO, end_on_broken_pipe};   // under std::cout
    posix::Terminal terminal;                                          // screen and keyboard
    std::streambuf* previous_input = nullptr;   // std::cin's buffer before the session
    std::streambuf* previous_output = nullptr;  // std::cout's buffer before the session
};

Session::Session() : platform_(std::make_unique<Platform>()), pending_key_(Key::no_second) {
    posix::install_signal_handlers();
    platform_->previous_input = std::cin.rdbuf(&platform_->input);
    platform_->previous_output = std::cout.rdbuf(&platform_->output);
    std::cin.tie(&std::cout);
    if (::isatty(STDOUT_FILENO)) std::cout.setf(std::ios::unitbuf);
}

Session::~Session() {
    std::cout.flush();
    std::cin.rdbuf(platform_->previous_input);
    std::cout.rdbuf(platform_->previous_output);
}

void Session::clrscr() { platform_->terminal.clear(); }

bool Session::wait_for_key(Key& key) { return platform_->terminal.wait_for_key(key); }

bool Session::all_written() const { return platform_->output.all_written(); }

}  // namespace console
