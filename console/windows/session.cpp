// SPDX-License-Identifier: GPL-3.0-or-later
// The console session on Windows: standard streams as text streams over the
// standard handles, and the console devices for the screen and the keyboard.

#include <cstdio>
#include <string_view>

#include <windows.h>

#include "../console.h"
#include "../standard_streams.h"
#include "console_device.h"
#include "stream_buffers.h"

namespace console {

namespace {

// A console (a character device) on standard output sees each write at once.
bool output_is_terminal() { return ::GetFileType(::GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR; }

// The session's line for a lost transcript, for the pipe whose reader left,
// which the output buffer calls without a way back to the session.
std::string_view reader_gone_line;

// Nobody reads the transcript any more: end now, as a write error, before
// the dialogue goes on unseen with a key wait and numbers typed blind.
void end_on_reader_gone() {
    std::fwrite(reader_gone_line.data(), 1, reader_gone_line.size(), stderr);
    std::fflush(stderr);
    windows::end_program(1);
}

}  // namespace

struct Session::Platform {
    // under std::cin; a read that Ctrl+C interrupts waits for the control
    // handling to end the program
    windows::TextInputBuffer input{::GetStdHandle(STD_INPUT_HANDLE), windows::await_control_handling};
    windows::TextOutputBuffer output{::GetStdHandle(STD_OUTPUT_HANDLE), end_on_reader_gone};  // under std::cout
    StandardStreams streams{input, output, output_is_terminal()};  // std::cin and std::cout on them
    windows::ConsoleDevice device;                                 // screen and keyboard
};

Session::Session(std::string_view output_lost_line)
    : output_lost_line_(output_lost_line), platform_(std::make_unique<Platform>()) {
    reader_gone_line = output_lost_line;
}

Session::~Session() = default;

void Session::clrscr() { platform_->device.clear(); }

bool Session::wait_for_key(Key& key) { return platform_->device.wait_for_key(key); }

bool Session::all_written() const { return platform_->output.all_written(); }

}  // namespace console
