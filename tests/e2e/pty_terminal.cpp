#include "pty_terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

namespace e2e {

namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

PtyTerminal::PtyTerminal(const std::string& program, int rows, int columns) {
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    check(::openpty(&master_, &slave_, nullptr, nullptr, &size) == 0, "openpty");
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);

    child_ = ::fork();
    check(child_ >= 0, "fork");
    if (child_ == 0) {
        // The child: a new session whose controlling terminal is the slave,
        // on standard input, output and error, as a shell would start it.
        ::setsid();
        const int tty = ::open(::ptsname(master_), O_RDWR);
        if (tty < 0) ::_exit(126);
        ::ioctl(tty, TIOCSCTTY, 0);
        ::dup2(tty, 0);
        ::dup2(tty, 1);
        ::dup2(tty, 2);
        if (tty > 2) ::close(tty);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }

    vterm_ = vterm_new(rows, columns);
    vterm_set_utf8(vterm_, 1);
    vterm_screen_reset(vterm_obtain_screen(vterm_), 1);
}

PtyTerminal::~PtyTerminal() {
    if (!exited_ && child_ > 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    if (vterm_ != nullptr) vterm_free(vterm_);
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

void PtyTerminal::type(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(master_, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        check(put > 0, "write to the terminal");
        bytes.remove_prefix(static_cast<size_t>(put));
    }
}

void PtyTerminal::render_available(std::chrono::milliseconds wait) {
    struct pollfd ready = {master_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return;
    char buffer[4096];
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got > 0) vterm_input_write(vterm_, buffer, static_cast<size_t>(got));
}

bool PtyTerminal::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        render_available(std::chrono::milliseconds(20));
        if (!exited_ && ::waitpid(child_, &status_, WNOHANG) == child_) exited_ = true;
    }
}

int PtyTerminal::wait_for_exit(std::chrono::milliseconds limit) {
    if (!wait_until([this] { return exited_; }, limit)) return -1;
    // Render what the program wrote just before it ended.
    for (int i = 0; i < 5; ++i) render_available(std::chrono::milliseconds(10));
    return status_;
}

std::string PtyTerminal::line(int row) const {
    VTermScreen* screen = vterm_obtain_screen(vterm_);
    int rows = 0, columns = 0;
    vterm_get_size(vterm_, &rows, &columns);
    std::string text;
    for (int column = 0; column < columns; ++column) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen, VTermPos{row - 1, column}, &cell);
        const uint32_t c = cell.chars[0];
        if (c == 0) {
            text += ' ';
        } else if (c < 0x80) {
            text += static_cast<char>(c);
        } else {
            text += '?';  // the program writes only ASCII
        }
        if (cell.width > 1) column += cell.width - 1;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string PtyTerminal::screen() const {
    int rows = 0, columns = 0;
    vterm_get_size(vterm_, &rows, &columns);
    std::string all;
    for (int row = 1; row <= rows; ++row) all += std::to_string(row) + "|" + line(row) + "\n";
    all += "cursor at " + std::to_string(cursor_row()) + "," + std::to_string(cursor_column()) + "\n";
    return all;
}

int PtyTerminal::cursor_row() const {
    VTermPos position;
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return position.row + 1;
}

int PtyTerminal::cursor_column() const {
    VTermPos position;
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return position.col + 1;
}

struct termios PtyTerminal::settings() const {
    struct termios current {};
    check(::tcgetattr(slave_, &current) == 0, "tcgetattr");
    return current;
}

bool is_line_mode_with_echo(const struct termios& settings) {
    return (settings.c_lflag & ICANON) && (settings.c_lflag & ECHO) && (settings.c_lflag & ISIG) &&
           (settings.c_iflag & ICRNL);
}

}  // namespace e2e
