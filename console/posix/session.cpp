// The console session on POSIX systems: standard streams over descriptors 0
// and 1, and the controlling terminal for the screen and the keyboard.

#include <cstdio>
#include <iostream>
#include <unistd.h>

#include "../console.h"
#include "fd_streambuf.h"
#include "raw_mode.h"
#include "terminal.h"

namespace console {
namespace {

constexpr char output_lost[] = "fatores: a saida nao pode ser escrita por completo\n";

// Nobody reads the transcript any more: end now, as a write error.
void end_on_broken_pipe() {
    posix::restore_terminal();
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, output_lost, sizeof output_lost - 1);
    ::_exit(1);
}

}  // namespace

struct Session::Platform {
    posix::FdInputBuffer input{STDIN_FILENO};
    posix::FdOutputBuffer output{STDOUT_FILENO, end_on_broken_pipe};
    posix::Terminal terminal;
    std::streambuf* previous_input = nullptr;
    std::streambuf* previous_output = nullptr;
    int pending_key = Key::no_second;
};

Session::Session() : platform_(std::make_unique<Platform>()) {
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

int Session::getch() {
    if (platform_->pending_key != Key::no_second) {
        const int pending = platform_->pending_key;
        platform_->pending_key = Key::no_second;
        return pending;
    }
    Key key;
    if (!platform_->terminal.wait_for_key(key)) return -1;
    platform_->pending_key = key.second;
    return key.code;
}

int Session::finish() {
    std::cout.flush();
    if (platform_->output.all_written()) return 0;
    std::fputs(output_lost, stderr);
    return 1;
}

}  // namespace console
