// The screen is cleared with the terminal's own clear capability (on an
// xterm CSI H CSI 2J: cursor to the top-left, erase the visible screen), and
// not at all on a terminal that has none. The bytes read during a key wait
// are decoded by KeyDecoder.

#include "console_device.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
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
        return Wait::failed;  // hang-up or I/O error: the terminal is gone
    }
}

}  // namespace

Terminal::Terminal() : fd_(open_controlling_terminal()) {
    if (fd_ >= 0) clear_sequence_ = clear_screen_sequence(fd_);
}

Terminal::~Terminal() {
    restore_terminal();
    if (fd_ >= 0) ::close(fd_);
}

void Terminal::clear() {
    if (fd_ < 0 || clear_sequence_.empty()) return;
    write_all(fd_, clear_sequence_.data(), clear_sequence_.size());
}

bool Terminal::wait_for_key(Key& key) {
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
            key = result.key;
            return restore_terminal();
        }
    }
}

}  // namespace console::posix
