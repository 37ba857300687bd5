// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace console::posix {
namespace {

// The user's settings in force: nothing to give back or take again.
class UserSettings final : public Responder {
public:
    void give_back() override {}
    bool stop() override { return stop_here(); }
    bool take_again() override { return true; }
    void set_mode_again() override {}
    [[noreturn]] void die(int signal_number) override { the_terminal().die_of(signal_number); }
    void resize() override {}
    void redraw(Redraw) override {}
    bool continued_by_the_shell() override { return false; }
};

UserSettings user_settings;

// A copy of what gives the terminal back, for a fault's handler: it is
// written while `fd` is -1, and `fd` set last.
struct AtOnce {
    volatile std::sig_atomic_t fd = -1;
    struct termios found {};
    int sequence_fd = -1;
    char leave[128] = {};
    size_t leave_size = 0;
};
AtOnce at_once;

}  // namespace

bool set_settings(int fd, const struct termios& settings) {
    // TCSANOW, not TCSAFLUSH: keys typed ahead must survive the switch.
    while (::tcsetattr(fd, TCSANOW, &settings) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// A process outside the foreground must leave the settings alone: touching
// them would stop it (SIGTTOU), and the shell restores its own anyway. Job
// control guards only the controlling terminal: another terminal the program
// was given (standard input redirected from one, ENOTTY here) is the
// program's to set and give back.
bool in_foreground(int fd) {
    const int saved_errno = errno;
    const pid_t foreground = ::tcgetpgrp(fd);
    const bool ours = foreground >= 0 ? foreground == ::getpgrp() : errno == ENOTTY;
    errno = saved_errno;
    return ours;
}

bool refused_in_the_background(int fd) {
    if (errno != EIO) return false;
    const pid_t foreground = ::tcgetpgrp(fd);
    if (foreground < 0) return false;  // hung up
    if (foreground != ::getpgrp()) wait_for_foreground(fd);
    return true;
}

bool takes_bytes_now(int fd) {
    struct pollfd output = {fd, POLLOUT, 0};
    return ::poll(&output, 1, 0) == 1 && output.revents != 0;
}

int open_own_description(int fd, int flags) {
    flags |= O_NOCTTY | O_CLOEXEC;
    const char* name = ::isatty(fd) != 0 ? ::ttyname(fd) : nullptr;
    int own = name != nullptr ? ::open(name, flags) : -1;
    if (own < 0) {
        // A terminal of another mount namespace has no name here; a pipe
        // has none at all.
        char path[32] = "/proc/self/fd/";
        const size_t prefix = std::strlen(path);
        *std::to_chars(path + prefix, path + sizeof path - 1, fd).ptr = '\0';
        own = ::open(path, flags);
    }
    if (own < 0 && ::isatty(fd) != 0 && ::tcgetsid(fd) == ::getsid(0)) own = ::open("/dev/tty", flags);
    if (own >= 0 && own <= STDERR_FILENO) {
        // Never in place of a standard descriptor (those are all open here).
        const int high = ::fcntl(own, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(own);
        own = high;
    }
    return own;
}

void Terminal::hold(Mode mode, Responder& responder, int fd, const struct termios& found, const struct termios& made,
                    int sequence_fd, std::string_view leave) {
    mode_ = mode;
    responder_ = &responder;
    fd_ = fd;
    found_ = found;
    made_ = made;
    standing_ = {};
    at_once.fd = -1;
    at_once.found = found;
    at_once.sequence_fd = sequence_fd;
    at_once.leave_size = std::min(leave.size(), sizeof at_once.leave);
    std::copy_n(leave.begin(), at_once.leave_size, at_once.leave);
    at_once.fd = fd;
}

void Terminal::release() {
    at_once.fd = -1;
    mode_ = Mode::user;
    responder_ = nullptr;
    fd_ = -1;
    standing_ = {};
}

void Terminal::found_anew(const struct termios& found, const struct termios& made) {
    at_once.fd = -1;
    found_ = found;
    made_ = made;
    at_once.found = found;
    at_once.fd = fd_;
}

void Terminal::come_back() { posix::come_back(standing_, responder_ != nullptr ? *responder_ : user_settings); }

void Terminal::respond(const Event& event) {
    posix::respond(event, standing_, responder_ != nullptr ? *responder_ : user_settings);
}

void Terminal::die_of(int signal_number) {
    dying_ = true;
    posix::die_of(signal_number);
}

void Terminal::give_back_at_once() {
    const int fd = at_once.fd;
    if (fd < 0 || !in_foreground(fd)) return;
    const int saved_errno = errno;
    // With the output stopped, the sequences are dropped rather than the
    // death held up: the descriptor may be the shell's, whose writes wait.
    if (at_once.sequence_fd >= 0 && at_once.leave_size > 0 && takes_bytes_now(at_once.sequence_fd)) {
        [[maybe_unused]] const ssize_t put = ::write(at_once.sequence_fd, at_once.leave, at_once.leave_size);
    }
    ::tcsetattr(fd, TCSANOW, &at_once.found);
    errno = saved_errno;
}

Terminal& the_terminal() {
    static Terminal terminal;
    return terminal;
}

}  // namespace console::posix
