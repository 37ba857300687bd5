#include "raw_mode.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <termios.h>
#include <unistd.h>

namespace console::posix {
namespace {

// The terminal's mode before and during raw mode. Signal handlers read them
// at any time, so both are written before raw_fd is set, and raw_fd is
// cleared before they may change again.
struct termios saved_settings;
struct termios raw_settings;
volatile std::sig_atomic_t raw_fd = -1;

bool set_settings(int fd, const struct termios& settings) {
    // TCSANOW, not TCSAFLUSH: keys typed ahead must survive the switch.
    while (::tcsetattr(fd, TCSANOW, &settings) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Holds back the signals handled below while the mode records change, so a
// handler never sees them half-changed.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT}) sigaddset(&held, signal_number);
        ::sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// ---- Signal handlers (async-signal-safe calls only) --------------------------

void restore_and_die(int signal_number) {
    // The handler was installed with SA_RESETHAND and SA_NODEFER: the default
    // action is back and the signal is not blocked, so raise() ends the
    // program the way the sender expects.
    restore_terminal();
    ::raise(signal_number);
}

void restore_and_stop(int) {
    const int saved_errno = errno;
    const int fd = raw_fd;
    if (fd >= 0) ::tcsetattr(fd, TCSANOW, &saved_settings);

    struct sigaction stop = {};
    stop.sa_handler = SIG_DFL;
    struct sigaction ours;
    ::sigaction(SIGTSTP, &stop, &ours);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    ::raise(SIGTSTP);  // stops here until SIGCONT
    ::sigaction(SIGTSTP, &ours, nullptr);
    errno = saved_errno;
}

void reenter_raw_mode(int) {
    const int saved_errno = errno;
    const int fd = raw_fd;
    if (fd >= 0) ::tcsetattr(fd, TCSANOW, &raw_settings);
    errno = saved_errno;
}

void install(int signal_number, void (*handler)(int), int flags) {
    struct sigaction previous;
    if (::sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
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
    raw_settings = settings;

    const SignalsHeld held;
    raw_fd = fd;
    if (!set_settings(fd, raw_settings)) {
        restore_terminal();
        return;
    }
    active_ = true;
}

RawMode::~RawMode() { restore_terminal(); }

bool restore_terminal() {
    const SignalsHeld held;
    const int fd = raw_fd;
    if (fd < 0) return true;
    const bool restored = set_settings(fd, saved_settings);
    raw_fd = -1;
    return restored;
}

void install_signal_handlers() {
    for (int fatal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) install(fatal, restore_and_die, SA_RESETHAND | SA_NODEFER);
    install(SIGTSTP, restore_and_stop, SA_RESTART);
    install(SIGCONT, reenter_raw_mode, SA_RESTART);
}

}  // namespace console::posix
