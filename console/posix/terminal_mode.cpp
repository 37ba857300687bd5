#include "terminal_mode.h"

#include <cerrno>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <unistd.h>

namespace console::posix {
namespace {

// The record of the held mode, its states, and who moves it between them:
//
//   state         what stands                        goes to       by
//   ------------  ---------------------------------  ------------  ------------------------------
//   none          held_fd < 0: the terminal has the  held          hold_mode()
//                 user's settings
//   held          held_fd >= 0: the changed mode is  none          restore_terminal() (the
//                 on the terminal                                  guard's end, the end, a death's
//                                                                  handler), release_mode()
//                                                    stopping      SIGTSTP: restore_and_stop()
//                                                    continued     SIGCONT after a stop without
//                                                                  a handler (SIGSTOP, SIGTTIN,
//                                                                  SIGTTOU): take_mode_again()
//   stopping      stopping, given_back_for_stop: the continued     restore_and_stop(), continued
//                 found settings given back                        in the foreground (a SIGCONT
//                 (find_on_continue: the terminal                  meanwhile only sets
//                 has them); waiting to be continued               continued_while_stopping)
//                                                    held          restore_and_stop(), the stop
//                                                                  discarded (an orphaned group)
//                                                    given back    restore_and_stop(), continued
//                                                    for a stop    in the background (`bg`)
//   given back    given_back_for_stop: running in    continued     SIGCONT in the foreground:
//   for a stop    the background; the terminal is                  take_mode_again(); or
//                 the shell's                                      take_continued() in the
//                                                                  foreground (`fg` of a running
//                                                                  job sends no signal)
//   continued     held, and continued set (with      held          take_continued(), which tells
//                 found_anew when the settings were                the line editor (and calls the
//                 found anew after the stop): the                  mode's renew)
//                 screen is still to be drawn again
//
// From any state, restore_terminal() and release_mode() go to none, and
// hold_mode() to held; a SIGCONT in none only notes its sender
// (continue_sender), as every SIGCONT does.
//
// The recorded mode. Signal handlers read it at any time, so it is written
// before held_fd is set, and held_fd is cleared before it may change again.
ChangedMode held;
volatile std::sig_atomic_t held_fd = -1;
// Set when the process was continued and took the recorded mode again.
volatile std::sig_atomic_t continued = 0;
// Set while the recorded mode is not on the terminal because a stop gave the
// terminal back and the process has not taken it again in the foreground.
volatile std::sig_atomic_t given_back_for_stop = 0;
// The process that sent the last SIGCONT, or 0 before any.
volatile std::sig_atomic_t continue_sender = 0;
// Set when the stop left the terminal in the found settings, or to the
// shell: what the terminal has when the process is continued in the
// foreground is then the settings to go on from. Not when they could not be
// put back, and the terminal still has the changed mode.
volatile std::sig_atomic_t find_on_continue = 0;
// Set when the found settings were read again after a stop, until the
// mode's maker was told (take_continued).
volatile std::sig_atomic_t found_anew = 0;

void write_sequence(int fd, std::string_view text) {
    while (fd >= 0 && !text.empty()) {
        const ssize_t put = ::write(fd, text.data(), text.size());
        if (put > 0) {
            text.remove_prefix(static_cast<size_t>(put));
        } else if (put >= 0 || errno != EINTR) {
            return;  // a terminal that takes no more gets no more
        }
    }
}

// Gives the terminal its found settings, leaving the mode recorded.
bool give_back() {
    const int fd = held_fd;
    if (fd < 0 || !in_foreground(fd)) return true;
    write_sequence(held.output_fd, held.leave);
    return set_settings(fd, held.found);
}

// What the change from `before` to `after` changed, made in `settings`:
// each flag bit and control character the change set, the rest as they are.
void change_alike(const struct termios& before, const struct termios& after, struct termios& settings) {
    const auto flags = [](tcflag_t was, tcflag_t made, tcflag_t& now) {
        const tcflag_t changed_bits = was ^ made;
        now = (now & ~changed_bits) | (made & changed_bits);
    };
    flags(before.c_iflag, after.c_iflag, settings.c_iflag);
    flags(before.c_oflag, after.c_oflag, settings.c_oflag);
    flags(before.c_cflag, after.c_cflag, settings.c_cflag);
    flags(before.c_lflag, after.c_lflag, settings.c_lflag);
    for (int i = 0; i < NCCS; ++i) {
        if (before.c_cc[i] != after.c_cc[i]) settings.c_cc[i] = after.c_cc[i];
    }
}

// After a stop gave the terminal back: the settings it has now are the ones
// to give back from here on, and the changed mode is made from them.
void find_again(int fd) {
    struct termios now;
    if (::tcgetattr(fd, &now) != 0) return;
    struct termios changed = now;
    if (held.derive != nullptr) {
        held.derive(now, changed);
    } else {
        change_alike(held.found, held.changed, changed);
    }
    held.found = now;
    held.changed = changed;
    found_anew = 1;
}

// Takes the recorded mode again, in the foreground only; false when there
// was none to take or the process is in the background.
bool take_again() {
    const int fd = held_fd;
    if (fd < 0 || !in_foreground(fd)) return false;
    if (given_back_for_stop != 0 && find_on_continue != 0) find_again(fd);
    set_settings(fd, held.changed);
    write_sequence(held.output_fd, held.enter);
    given_back_for_stop = 0;
    return true;
}

// Takes the mode given back for a stop again, in the foreground, and notes
// the continue for take_continued(); outside the signal handlers.
void take_continued_mode() {
    const SignalsHeld signals;
    if (given_back_for_stop != 0 && take_again()) continued = 1;
}

// The parent of `process`, as /proc tells it (the field after the state,
// after the program's name in parentheses), or 0 when it cannot be told.
pid_t parent_of(pid_t process) {
    std::ifstream file("/proc/" + std::to_string(process) + "/stat");
    std::string stat;
    std::getline(file, stat);
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) return 0;
    std::istringstream fields(stat.substr(name_end + 1));
    char state = 0;
    long parent = 0;
    return fields >> state >> parent ? static_cast<pid_t>(parent) : 0;
}

// ---- Signal handlers (async-signal-safe calls only) --------------------------

// Set while the line editor waits for a key, with the fatal signals held
// but for that wait: a death's handler then leaves the end to the editor.
volatile std::sig_atomic_t deaths_deferred = 0;
// The fatal signal that came while deaths were deferred, or 0.
volatile std::sig_atomic_t death_deferred = 0;

void restore_and_die(int signal_number) {
    if (deaths_deferred != 0) {
        death_deferred = signal_number;
        return;
    }
    die_of(signal_number);
}

// Set while restore_and_stop() runs: a SIGCONT then only says that it came,
// and the stop takes the mode again itself.
volatile std::sig_atomic_t stopping = 0;
volatile std::sig_atomic_t continued_while_stopping = 0;

void change_mask(int how, int signal_number) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, signal_number);
    ::sigprocmask(how, &signals, nullptr);
}

// SIGCONT is blocked until the terminal is given back, so the mode cannot be
// taken again in between. Then the stop is made pending (SIGTSTP is blocked
// while this runs) with SIGCONT let through: a SIGCONT is never left pending
// for the stop to discard, which would leave the process stopped with
// nobody to continue it. One that comes before the stop is pending cancels
// it here; one that comes later discards the pending stop itself; one that
// comes once stopped continues.
void restore_and_stop(int) {
    const int saved_errno = errno;
    stopping = 1;
    continued_while_stopping = 0;
    find_on_continue = give_back() ? 1 : 0;
    given_back_for_stop = 1;

    struct sigaction stop = {};
    stop.sa_handler = SIG_DFL;
    struct sigaction ours;
    ::sigaction(SIGTSTP, &stop, &ours);
    change_mask(SIG_UNBLOCK, SIGCONT);
    ::raise(SIGTSTP);
    if (continued_while_stopping == 0) {
        // Stops here until SIGCONT, or goes on at once when the kernel
        // discards the stop: a process group without a shell to continue it
        // (an orphaned one) is never stopped.
        change_mask(SIG_UNBLOCK, SIGTSTP);
        change_mask(SIG_BLOCK, SIGTSTP);
    } else {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGTSTP, &ignore, nullptr);  // discards the pending stop
    }
    ::sigaction(SIGTSTP, &ours, nullptr);
    change_mask(SIG_BLOCK, SIGCONT);
    stopping = 0;
    if (take_again() && continued_while_stopping != 0) continued = 1;
    errno = saved_errno;
}

// Also continues a process stopped by SIGTTIN or SIGTTOU, or continued in
// the background by `bg` and brought to the foreground later: the screen is
// redrawn only once the mode is taken again in the foreground.
void take_mode_again(int, siginfo_t* info, void*) {
    const int saved_errno = errno;
    continue_sender = info != nullptr ? info->si_pid : 0;
    if (stopping != 0) {
        continued_while_stopping = 1;
    } else if (take_again()) {
        continued = 1;
    }
    errno = saved_errno;
}

void install(int signal_number, struct sigaction action, std::initializer_list<int> blocked = {}) {
    struct sigaction previous;
    if (::sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
    sigemptyset(&action.sa_mask);
    for (int signal : blocked) sigaddset(&action.sa_mask, signal);
    ::sigaction(signal_number, &action, nullptr);
}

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

SignalsHeld::SignalsHeld() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT}) sigaddset(&signals, signal_number);
    ::sigprocmask(SIG_BLOCK, &signals, &previous_);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

bool wait_for_foreground(int fd) {
    for (;;) {
        if (death_deferred != 0) return false;  // for the line editor to end the program
        const pid_t foreground = ::tcgetpgrp(fd);
        if (foreground < 0) return errno == ENOTTY;  // not the controlling terminal
        if (foreground == ::getpgrp()) return true;
        // tcdrain() changes nothing, but from the background it raises
        // SIGTTOU, which stops the process until the shell continues it in
        // the foreground. It fails when that can never happen (an orphaned
        // process group), and it returns without stopping when SIGTTOU is
        // ignored or blocked: then the system lets a background process set
        // the terminal, and so does the program.
        if (::tcdrain(fd) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool wait_after_a_refused_read(int fd) {
    if (errno != EIO) return false;
    for (;;) {
        if (death_deferred != 0) return true;  // for the line editor to end the program
        const pid_t foreground = ::tcgetpgrp(fd);
        if (foreground < 0) return false;  // hung up, or no longer asked
        if (foreground == ::getpgrp()) {
            // `fg` of a job that `bg` left running sends it no signal: the
            // mode given back for the stop is taken again here.
            take_continued_mode();
            return true;
        }
        if (!wait_for_foreground(fd)) return false;
        if (in_foreground(fd)) continue;
        // Neither stopped nor refused by SIGTTOU: nothing tells when the
        // shell brings the job back but the foreground itself, looked at
        // again a moment later.
        const struct timespec moment = {0, 50L * 1000 * 1000};  // 50 ms
        ::nanosleep(&moment, nullptr);
    }
}

void hold_mode(const ChangedMode& mode) {
    const SignalsHeld signals;
    held_fd = -1;
    held = mode;
    continued = 0;
    given_back_for_stop = 0;
    found_anew = 0;
    held_fd = mode.fd;
}

void release_mode() {
    const SignalsHeld signals;
    held_fd = -1;
}

bool restore_terminal() {
    const SignalsHeld signals;
    const bool restored = give_back();
    held_fd = -1;
    return restored;
}

bool found_settings(struct termios& found) {
    const SignalsHeld signals;
    if (held_fd < 0) return false;
    found = held.found;
    return true;
}

bool take_continued() {
    bool was = false;
    void (*renew)() = nullptr;
    {
        const SignalsHeld signals;
        // `fg` of a job that `bg` left running sends it no signal.
        take_continued_mode();
        was = continued != 0;
        continued = 0;
        if (found_anew != 0 && held_fd >= 0) renew = held.renew;
        found_anew = 0;
    }
    if (renew != nullptr) renew();
    return was;
}

bool continued_by_the_shell() {
    const pid_t sender = continue_sender;
    if (sender <= 0 || sender == ::getpid()) return false;
    const pid_t session = ::getsid(0);
    for (pid_t parent = ::getppid(); parent > 0 && ::getsid(parent) == session; parent = parent_of(parent)) {
        if (parent == sender) return true;
    }
    return false;
}

void defer_deaths(bool deferred) { deaths_deferred = deferred ? 1 : 0; }

int deferred_death() { return death_deferred; }

void die_of(int signal_number) {
    restore_terminal();
    // The signal is held here (in its handler, or by the line editor) until
    // its default action is back: raise() leaves it pending, and letting it
    // through ends the program the way the sender expects.
    struct sigaction end = {};
    end.sa_handler = SIG_DFL;
    ::sigaction(signal_number, &end, nullptr);
    ::raise(signal_number);
    change_mask(SIG_UNBLOCK, signal_number);
    ::_exit(128 + signal_number);  // not reached: the default action ends it
}

void install_signal_handlers() {
    struct sigaction die = {};
    die.sa_handler = restore_and_die;
    for (int fatal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) install(fatal, die);
    // The two handlers that change the record never run into each other or
    // into a death's handler, which reads it: a SIGCONT let through while
    // stopping only says that it came.
    struct sigaction stop = {};
    stop.sa_handler = restore_and_stop;
    stop.sa_flags = SA_RESTART;
    install(SIGTSTP, stop, {SIGCONT, SIGTERM, SIGHUP, SIGINT, SIGQUIT});
    struct sigaction again = {};
    again.sa_sigaction = take_mode_again;
    again.sa_flags = SA_RESTART | SA_SIGINFO;
    install(SIGCONT, again, {SIGTSTP, SIGTERM, SIGHUP, SIGINT, SIGQUIT});
}

}  // namespace console::posix
