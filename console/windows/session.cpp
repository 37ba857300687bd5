// The console session on Windows: standard streams as text streams over the
// standard handles, and the console devices for the screen and the keyboard.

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
};

namespace {

// A console (a character device) on standard output sees each write at once.
bool output_is_terminal() { return ::GetFileType(::GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR; }

}  // namespace

Session::Session() : platform_(std::make_unique<Platform>()), pending_key_(Key::no_second) {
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

bool Session::wait_for_key(Key& key) { return platform_->console.wait_for_key(key); }

bool Session::all_written() const { return platform_->output.all_written(); }

}  // namespace console
