// SPDX-License-Identifier: GPL-3.0-or-later
// The console session on POSIX systems: standard streams over descriptors 0
// and 1, and the controlling terminal for the screen and the keyboard.

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "../console.h"
#include "../input_encoding.h"
#include "../standard_streams.h"
#include "console_device.h"
#include "standard_input.h"
#include "stream_buffers.h"
#include "terminal.h"
#include "wait.h"

namespace console {
namespace {

// The session's line for a lost transcript, for the broken pipe below,
// which the output buffer calls without a way back to the session.
std::string_view broken_pipe_line;

// Nobody reads the transcript any more: end now, as a write error.
void end_on_broken_pipe() {
    posix::Terminal::give_back_at_once();
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, broken_pipe_line.data(), broken_pipe_line.size());
    ::_exit(1);
}

// Standard descriptors the program was started without (`fatores >&-`) are
// taken by the null device before anything else is opened: the lowest free
// descriptor is what open() returns, in the program's own code and in the
// libraries' (Readline's key bindings, the terminal database, the locale),
// and whatever took the place of a closed standard descriptor would get what
// is meant for it, the transcript landing on the terminal or in a file. The
// transcript for a standard output found closed is still lost, as it is
// without the null device: it is not written at all, and the exit status
// tells so.
class StandardDescriptors {
public:
    StandardDescriptors() {
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
            if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
            closed_[fd] = true;
            // The lower ones are open by now, so the null device lands on fd.
            const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != fd) {
                ::dup2(null, fd);
                ::close(null);
            }
        }
    }

    // The descriptor to write the transcript to: -1 when standard output was
    // closed, so that every write fails.
    int output() const { return closed_[STDOUT_FILENO] ? -1 : STDOUT_FILENO; }

private:
    bool closed_[3] = {false, false, false};
};

// Input from a file or a pipe may begin with a byte-order mark.
std::unique_ptr<std::streambuf> with_marks_read(std::unique_ptr<std::streambuf> input) {
    if (::isatty(STDIN_FILENO) != 0) return input;
    return std::make_unique<EncodedInputBuffer>(std::move(input));
}

}  // namespace

struct Session::Platform {
    StandardDescriptors standard;  // first: before anything is opened
    bool output_is_terminal = ::isatty(STDOUT_FILENO) != 0;
    posix::FdOutputBuffer output{standard.output(), end_on_broken_pipe};  // under std::cout
    std::unique_ptr<std::streambuf> input =
        with_marks_read(posix::make_standard_input(output, output_is_terminal));  // under std::cin
    StandardStreams streams{*input, output, output_is_terminal};                  // std::cin and std::cout on them
    posix::ConsoleDevice device;                                                  // screen and keyboard
};

Session::Session(std::string_view output_lost_line)
    : output_lost_line_(output_lost_line), platform_(std::make_unique<Platform>()) {
    broken_pipe_line = output_lost_line;
    posix::take_signals(posix::Terminal::give_back_at_once);
}

Session::~Session() = default;

void Session::clrscr() { platform_->device.clear(); }

bool Session::wait_for_key(Key& key) { return platform_->device.wait_for_key(key); }

bool Session::all_written() const { return platform_->output.all_written(); }

}  // namespace console
