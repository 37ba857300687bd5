// The console session on POSIX systems: standard streams over descriptors 0
// and 1, and the controlling terminal for the screen and the keyboard.

#include <cstdio>
#include <iostream>
#include <unistd.h>

#include "../console.h"
#include "fd_streambuf.h"
#include "terminal.h"

namespace console {

struct Session::Platform {
    posix::FdInputBuffer input{STDIN_FILENO};
    posix::FdOutputBuffer output{STDOUT_FILENO};
    posix::Terminal terminal;
    std::streambuf* previous_input = nullptr;
    std::streambuf* previous_output = nullptr;
    int pending_key = Key::no_second;
};

Session::Session() : platform_(std::make_unique<Platform>()) {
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
    std::fputs("fatores: a saida nao pode ser escrita por completo\n", stderr);
    return 1;
}

}  // namespace console
