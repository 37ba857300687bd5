// The console session on Windows: standard streams as text streams over the
// standard handles, and the console devices for the screen and the keyboard.

#include <cstdio>
#include <iostream>

#include <windows.h>

#include "../console.h"
#include "console_device.h"
#include "text_streambuf.h"

namespace console {

struct Session::Platform {
    windows::TextInputBuffer input{::GetStdHandle(STD_INPUT_HANDLE)};     // under std::cin
    windows::TextOutputBuffer output{::GetStdHandle(STD_OUTPUT_HANDLE)};  // under std::cout
    windows::Console console;                                             // screen and keyboard
    std::streambuf* previous_input = nullptr;   // std::cin's buffer before the session
    std::streambuf* previous_output = nullptr;  // std::cout's buffer before the session
    int pending_key = Key::no_second;           // the second code of the last key, if any
};

namespace {

// A console (a character device) on standard output sees each write at once.
bool output_is_terminal() { return ::GetFileType(::GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR; }

}  // namespace

Session::Session() : platform_(std::make_unique<Platform>()) {
    platform_->previous_input = std::cin.rdbuf(&platform_->input);
    platform_->previous_output = std::cout.rdbuf(&platform_->output);
    std::cin.tie(&std::cout);
    if (output_is_terminal()) std::cout.setf(std::ios::unitbuf);
}

Session::~Session() {
    std::cout.flush();
    std::cin.rdbuf(platform_->previous_input);
    std::cout.rdbuf(platform_->previous_output);
}

void Session::clrscr() { platform_->console.clear(); }

int Session::getch() {
    if (platform_->pending_key != Key::no_second) {
        const int pending = platform_->pending_key;
        platform_->pending_key = Key::no_second;
        return pending;
    }
    Key key;
    if (!platform_->console.wait_for_key(key)) return -1;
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
