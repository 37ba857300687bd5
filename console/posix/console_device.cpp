// SPDX-License-Identifier: GPL-3.0-or-later
// The screen is cleared with the terminal's own clear capability (on an
// xterm CSI H CSI 2J: cursor to the top-left, erase the visible screen), and
// not at all on a terminal that has none. The bytes read during a key wait
// are decoded by KeyDecoder.

#include "console_device.h"

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <langinfo.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "terminal.h"
#include "terminal_capability.h"
#include "wait.h"

namespace console::posix {
namespace {

// Opens the controlling terminal, a description of the program's own that
// never waits (the waits are the wait's), on a descriptor above the
// standard ones, so that it never stands in for a standard descriptor the
// program was started without.
int open_controlling_terminal() {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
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
        } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !the_terminal().dying()) {
            const Event event = wait_for(fd, POLLOUT, -1);
            if (event.what == Happened::failed) return false;
            the_terminal().respond(event);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

// The key wait's raw input mode, made from the settings `found`.
struct termios raw_from(const struct termios& found) {
    struct termios raw = found;
    // No line editing and no echo: each key is delivered as it is pressed.
    // No signals from Ctrl+C, Ctrl+Z or Ctrl+\: they are keys 3, 26 and 28.
    // IEXTEN off so that Ctrl+V and Ctrl+O are keys too.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    // No flow control (Ctrl+S and Ctrl+Q are keys), Enter arrives as 13, and
    // no byte is altered or stripped on the way.
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
    // One byte at a time: the key wait times the rest of a key itself.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// The key wait's raw input on the terminal `fd`, for one key: set from the
// settings the terminal has in the foreground (read in the background, they
// would be the shell's own), given back at the end, and made again from the
// settings found anew after a stop.
class RawInput final : public Responder {
public:
    explicit RawInput(int fd) : fd_(fd) {
        if (!wait_for_foreground(fd)) return;
        struct termios found;
        if (::tcgetattr(fd, &found) != 0) return;
        const struct termios raw = raw_from(found);
        // Held before the change: a fault's handler gives back the settings
        // found from the moment raw input may be on.
        the_terminal().hold(Mode::key_wait, *this, fd, found, raw);
        if (!set_settings(fd, raw)) {
            set_settings(fd, found);  // a change may have been half made
            the_terminal().release();
            return;
        }
        active_ = true;
    }

    ~RawInput() override {
        if (active_) end();
    }

    RawInput(const RawInput&) = delete;
    RawInput& operator=(const RawInput&) = delete;

    // False when the terminal's settings could not be read or changed.
    bool active() const { return active_; }

    // Gives the terminal back for good; false when it could not be.
    bool end() {
        active_ = false;
        const bool given_back =
            the_terminal().given_back_for_stop() || !in_foreground(fd_) || set_settings(fd_, the_terminal().found());
        the_terminal().release();
        return given_back;
    }

    void give_back() override {
        if (in_foreground(fd_)) set_settings(fd_, the_terminal().found());
    }
    bool stop() override { return stop_here(); }
    bool take_again() override {
        if (!wait_for_foreground(fd_) || !in_foreground(fd_)) return false;
        take_waiting_continue();
        struct termios found;
        if (::tcgetattr(fd_, &found) != 0) found = the_terminal().found();
        const struct termios raw = raw_from(found);
        the_terminal().found_anew(found, raw);
        set_settings(fd_, raw);
        return true;
    }
    void set_mode_again() override {
        if (in_foreground(fd_)) set_settings(fd_, the_terminal().made());
    }
    [[noreturn]] void die(int signal_number) override {
        if (!the_terminal().given_back_for_stop()) give_back();
        the_terminal().die_of(signal_number);
    }
    void resize() override {}
    void redraw(Redraw) override {}  // nothing on the screen to draw again
    bool continued_by_the_shell() override { return false; }

private:
    int fd_;
    bool active_ = false;
};

// How the terminal sends characters, as the user's locale (LC_ALL,
// LC_CTYPE, LANG) tells: in an encoding of one byte a character, or else in
// UTF-8. The C locale's encoding, ASCII, tells nothing of the terminal's,
// which is then taken for UTF-8, as most terminals speak it. The locale is
// set for the question and the program's put back: newlocale() would leave
// the program's alone, but leaks the search path that LOCPATH gives it.
KeyDecoder::Encoding keys_encoding() {
    const char* const in_force = std::setlocale(LC_CTYPE, nullptr);
    const std::string program = in_force != nullptr ? in_force : "C";
    std::setlocale(LC_CTYPE, "C");
    const std::string ascii = ::nl_langinfo(CODESET);
    bool one_byte = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) one_byte = MB_CUR_MAX == 1 && ascii != ::nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, program.c_str());
    return one_byte ? KeyDecoder::Encoding::single_byte : KeyDecoder::Encoding::utf8;
}

// One byte read into `decoder` after the wait said there was one. False
// when the terminal is gone; `result` stays need_more when there was no
// byte after all (a stop key threw it away) or the read was refused in the
// background, where `refused` is set.
bool read_into(int fd, KeyDecoder& decoder, KeyDecoder::Result& result, bool& refused) {
    unsigned char byte = 0;
    const ssize_t got = ::read(fd, &byte, 1);
    refused = false;
    if (got == 1) {
        result = decoder.add(byte);
        return true;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    // Refused in the background, where SIGTTIN does not stop a program
    // that ignores it: looked at again a moment later.
    refused = got < 0 && refused_in_the_background(fd);
    return refused;  // else a hang-up or an I/O error: the terminal is gone
}

}  // namespace

ConsoleDevice::ConsoleDevice() : fd_(open_controlling_terminal()), encoding_(keys_encoding()) {
    if (fd_ >= 0) clear_sequence_ = clear_screen_sequence(fd_);
}

ConsoleDevice::~ConsoleDevice() {
    if (fd_ >= 0) ::close(fd_);
}

void ConsoleDevice::clear() {
    if (fd_ < 0 || clear_sequence_.empty()) return;
    write_all(fd_, clear_sequence_.data(), clear_sequence_.size());
}

bool ConsoleDevice::wait_for_key(Key& key) {
    if (fd_ < 0) return false;
    RawInput raw(fd_);
    if (!raw.active()) return false;

    using std::chrono::milliseconds;
    KeyDecoder decoder(encoding_);
    bool refused = false;  // the last read was refused in the background
    for (;;) {
        the_terminal().come_back();
        // A refused read is tried again a moment later, and so is the
        // foreground while a stop has the terminal given back: an fg that
        // sends no signal (the job was left running by bg) is learnt only by
        // looking.
        const bool looking_again = refused || the_terminal().given_back_for_stop();
        const milliseconds limit = decoder.in_key() ? KeyDecoder::rest_of_key_timeout
                                   : looking_again  ? milliseconds(50)
                                                    : milliseconds(-1);
        const Event event = wait_for(fd_, POLLIN, static_cast<int>(limit.count()));
        KeyDecoder::Result result;
        if (event.what == Happened::input) {
            if (!read_into(fd_, decoder, result, refused)) return false;
        } else if (event.what == Happened::timeout) {
            if (decoder.in_key()) result = decoder.timeout();
        } else if (event.what == Happened::failed) {
            return false;
        } else {
            the_terminal().respond(event);
        }
        if (result.status == KeyDecoder::Status::key) {
            // The settings are given back here, before the key is handed on,
            // and a wait whose terminal stays raw fails like one that could
            // not switch it: the key is dropped and the caller hears that
            // the console cannot be used, rather than go on with a terminal
            // that neither echoes nor edits lines.
            key = result.key;
            return raw.end();
        }
    }
}

}  // namespace console::posix
