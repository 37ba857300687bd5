#include "raw_mode.h"

#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace console::posix {
namespace {

// The one record of the terminal's mode before raw mode. A signal handler may
// read it at any time, so it is written before raw mode is entered and raw_fd
// is set last.
struct termios saved_settings;
volatile std::sig_atomic_t raw_fd = -1;

bool set_settings(int fd, const struct termios& settings) {
    // TCSANOW, not TCSAFLUSH: keys typed ahead must survive the switch.
    while (::tcsetattr(fd, TCSANOW, &settings) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace

RawMode::RawMode(int fd) {
    struct termios settings;
    if (::tcgetattr(fd, &settings) != 0) return;
    saved_settings = settings;

    // No line editing and no echo: each key is delivered as it is pressed.
    // No signals from Ctrl+C, Ctrl+Z or Ctrl+\: they are keys 3, 26 and 28.
    // IEXTEN off so that Ctrl+V and Ctrl+O are keys too.
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    // No flow control (Ctrl+S and Ctrl+Q are keys), Enter arrives as 13, and
    // no byte is altered or stripped on the way.
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
    // One byte at a time, blocking: the key wait times the rest of a key itself.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;

    raw_fd = fd;
    if (!set_settings(fd, settings)) {
        raw_fd = -1;
        return;
    }
    active_ = true;
}

RawMode::~RawMode() { restore_terminal(); }

bool restore_terminal() {
    const int fd = raw_fd;
    if (fd < 0) return true;
    const bool restored = set_settings(fd, saved_settings);
    raw_fd = -1;
    return restored;
}

}  // namespace console::posix
