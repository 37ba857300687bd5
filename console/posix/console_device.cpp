// The screen is cleared with the terminal's own clear capability (on an
// xterm CSI H CSI 2J: cursor to the top-left, erase the visible screen), and
// not at all on a terminal that has none. The bytes read during a key wait
// are decoded by KeyDecoder.

#include "console_device.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "terminal_capability.h"
#include "terminal_mode.h"

namespace console::posix {
namespace {

// Opens the controlling terminal on a descriptor above the standard ones, so
// that it never stands in for a standard descriptor the program was started
// without.
int open_controlling_terminal() {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return high;
}

bool write_all(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t put = ::write(fd, text, length);
        if (put > 0) {
            text += put;
            length -= static_cast<size_t>(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

enum class Wait { byte, timeout, failed };

// Reads one byte, waiting at most `limit` (forever when it is negative).
Wait read_byte(int fd, std::chrono::milliseconds limit, unsigned char& byte) {
    if (limit.count() >= 0) {
        struct pollfd ready = {fd, POLLIN, 0};
        int count;
        do count = ::poll(&ready, 1, static_cast<int>(limit.count()));
        while (count < 0 && errno == EINTR);
        if (count < 0) return Wait::failed;
        if (count == 0) return Wait::timeout;
    }
    for (;;) {
        const ssize_t got = ::read(fd, &byte, 1);
        if (got == 1) return Wait::byte;
        if (got < 0 && errno == EINTR) continue;
        // Refused in the background, where SIGTTIN does not stop the program.
        if (got < 0 && wait_after_a_refused_read(fd)) continue;
        return Wait::failed;  // hang-up or I/O error: the terminal is gone
    }
}

// ---- The key wait's raw input ---------------------------------------------------

// The key wait's raw input mode, made from the settings `found`.
void make_raw(const struct termios& found, struct termios& raw) {
    raw = found;
    // No line editing and no echo: each key is delivered as it is pressed.
    // No signals from Ctrl+C, Ctrl+Z or Ctrl+\: they are keys 3, 26 and 28.
    // IEXTEN off so that Ctrl+V and Ctrl+O are keys too.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    // No flow control (Ctrl+S and Ctrl+Q are keys), Enter arrives as 13, and
    // no byte is altered or stripped on the way.
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
    // One byte at a time, blocking: the key wait times the rest of a key itself.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
}

// Enters raw input mode on the terminal `fd` for its lifetime, for one key
// wait, from the settings the terminal has in the foreground. The mode is
// recorded for the signal handlers, which give the terminal back on deaths
// and stops and make the mode again, with make_raw(), when continued.
class RawMode {
public:
    explicit RawMode(int fd) {
        // Settings read in the background would be the shell's own, not the
        // ones to give back.
        if (!wait_for_foreground(fd)) return;
        struct termios found;
        if (::tcgetattr(fd, &found) != 0) return;
        struct termios raw;
        make_raw(found, raw);

        const SignalsHeld signals;
        if (!set_settings(fd, raw)) {
            set_settings(fd, found);  // a change may have been half made
            return;
        }
        ChangedMode mode{fd, found, raw};
        mode.derive = make_raw;
        hold_mode(mode);
        active_ = true;
    }

    ~RawMode() {
        if (active_) restore_terminal();
    }

    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    // False when the terminal's settings could not be read or changed.
    bool active() const { return active_; }

private:
    bool active_ = false;
};

}  // namespace

ConsoleDevice::ConsoleDevice() : fd_(open_controlling_terminal()) {
    if (fd_ >= 0) clear_sequence_ = clear_screen_sequence(fd_);
}

ConsoleDevice::~ConsoleDevice() {
    restore_terminal();
    if (fd_ >= 0) ::close(fd_);
}

void ConsoleDevice::clear() {
    if (fd_ < 0 || clear_sequence_.empty()) return;
    write_all(fd_, clear_sequence_.data(), clear_sequence_.size());
}

bool ConsoleDevice::wait_for_key(Key& key) {
    if (fd_ < 0) return false;
    RawMode raw(fd_);
    if (!raw.active()) return false;

    KeyDecoder decoder;
    for (;;) {
        const auto limit = decoder.in_key() ? KeyDecoder::rest_of_key_timeout : std::chrono::milliseconds(-1);
        unsigned char byte = 0;
        KeyDecoder::Result result;
        switch (read_byte(fd_, limit, byte)) {
        case Wait::byte: result = decoder.add(byte); break;
        case Wait::timeout: result = decoder.timeout(); break;
        case Wait::failed: return false;
        }
        if (result.status == KeyDecoder::Status::key) {
            // The settings are given back here, before the key is handed on,
            // and a wait whose terminal stays raw fails like one that could
            // not switch it: the key is dropped and the caller hears that
            // the console cannot be used, rather than go on with a terminal
            // that neither echoes nor edits lines.
            key = result.key;
            return restore_terminal();
        }
    }
}

}  // namespace console::posix
