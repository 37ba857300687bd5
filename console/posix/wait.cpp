// SPDX-License-Identifier: GPL-3.0-or-later
#include "wait.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "fatal_signals.h"

namespace console::posix {
namespace {

// What the handlers note. Each noted signal gets the next number of `order`,
// so that a stop and a continue noted in one wait are taken in the order
// they came. The handlers never run into each other: each holds the others.
struct Noted {
    volatile std::sig_atomic_t order = 0;
    volatile std::sig_atomic_t at[NSIG] = {};        // when each signal came, or 0
    volatile std::sig_atomic_t continues = 0;        // SIGCONTs taken so far
    volatile std::sig_atomic_t continue_sender = 0;  // who sent the last one
};
Noted noted;

// Set once by take_signals(), read by the wait and the fault handlers.
struct Taken {
    sigset_t held;           // the signals the handlers note
    sigset_t while_waiting;  // the mask in force inside the wait
    void (*give_back_at_once)() = nullptr;
    bool broken_pipes = false;
};
Taken taken;

void note(int signal_number, siginfo_t* info, void*) {
    if (signal_number == SIGCONT) {
        noted.continue_sender = info != nullptr ? info->si_pid : 0;
        noted.continues = noted.continues + 1;
    }
    noted.order = noted.order + 1;
    noted.at[signal_number] = noted.order;
}

// A fault's signal cannot wait: held, it would end the process at once.
// Only async-signal-safe calls here. Back from the handler, the signal
// raised again comes with its default action and ends the process.
void give_back_and_die(int signal_number) {
    if (taken.give_back_at_once != nullptr) taken.give_back_at_once();
    struct sigaction end = {};
    end.sa_handler = SIG_DFL;
    ::sigaction(signal_number, &end, nullptr);
    ::raise(signal_number);
}

bool install(int signal_number, const struct sigaction& action) {
    struct sigaction previous;
    if (::sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return false;
    return ::sigaction(signal_number, &action, nullptr) == 0;
}

void change_mask(int how, int signal_number) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal_number);
    ::sigprocmask(how, &one, nullptr);
}

// The signal noted first among those the wait reports, and forgets it: a
// death before all, then the later of a stop and a continue, then a resize.
bool take_noted(Event& event) {
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        const bool other = signal_number == SIGTSTP || signal_number == SIGCONT || signal_number == SIGWINCH;
        if (other || noted.at[signal_number] == 0) continue;
        noted.at[signal_number] = 0;
        event = {Happened::death_asked, signal_number};
        return true;
    }
    const std::sig_atomic_t stop = noted.at[SIGTSTP];
    const std::sig_atomic_t resume = noted.at[SIGCONT];
    if (stop != 0 || resume != 0) {
        noted.at[SIGTSTP] = 0;
        noted.at[SIGCONT] = 0;
        event = {stop > resume ? Happened::stop_asked : Happened::continued};
        return true;
    }
    if (noted.at[SIGWINCH] != 0) {
        noted.at[SIGWINCH] = 0;
        event = {Happened::resized};
        return true;
    }
    return false;
}

long long now_ms() {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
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

}  // namespace

void take_signals(void (*give_back_at_once)()) {
    taken.give_back_at_once = give_back_at_once;
    sigemptyset(&taken.held);
    struct sigaction noting = {};
    noting.sa_sigaction = note;
    // Not restarted: the waits that let the signals through look at them.
    noting.sa_flags = SA_SIGINFO;
    sigemptyset(&noting.sa_mask);
    const auto hold = [&](int signal_number) {
        if (install(signal_number, noting)) sigaddset(&taken.held, signal_number);
    };
    // The mask of each handler holds every other signal the handlers take.
    for (const FatalSignal& fatal : fatal_signals()) sigaddset(&noting.sa_mask, fatal.number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        sigaddset(&noting.sa_mask, signal_number);
    for (const int other : {SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&noting.sa_mask, other);

    struct sigaction at_once = {};
    at_once.sa_handler = give_back_and_die;
    at_once.sa_mask = noting.sa_mask;
    for (const FatalSignal& fatal : fatal_signals()) {
        if (fatal.where == TakenWhere::at_once) {
            install(fatal.number, at_once);
        } else {
            hold(fatal.number);
        }
    }
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) hold(signal_number);
    for (const int other : {SIGTSTP, SIGCONT, SIGWINCH}) hold(other);
    // SIGTTIN and SIGTTOU stay out: held, they would let a job in the
    // background read and set the terminal the shell has.
    taken.broken_pipes = sigismember(&taken.held, SIGPIPE) == 1;
    ::sigprocmask(SIG_BLOCK, &taken.held, &taken.while_waiting);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (sigismember(&taken.held, signal_number) == 1) sigdelset(&taken.while_waiting, signal_number);
    }
}

Event wait_for(int fd, short events, int limit_ms) {
    const long long deadline = limit_ms >= 0 ? now_ms() + limit_ms : 0;
    for (;;) {
        Event event;
        if (take_noted(event)) return event;
        struct pollfd ready = {fd, events, 0};
        struct timespec left = {};
        if (limit_ms >= 0) {
            const long long ms = std::max(0LL, deadline - now_ms());
            left = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
        }
        const int count =
            ::ppoll(fd >= 0 ? &ready : nullptr, fd >= 0 ? 1 : 0, limit_ms >= 0 ? &left : nullptr, &taken.while_waiting);
        if (count < 0) {
            if (errno == EINTR) continue;
            return {Happened::failed};
        }
        if (count == 0) return {Happened::timeout};
        if ((ready.revents & POLLNVAL) != 0) return {Happened::failed};
        return {(ready.revents & POLLOUT) != 0 ? Happened::writable : Happened::input};
    }
}

// The stop is made pending with SIGCONT let through, so that a continue is
// never left waiting for the stop to discard it, which would leave the
// process stopped with nobody to continue it. One that comes before the
// stop is pending is seen and the stop discarded; one that comes later
// discards the pending stop itself; one that comes once stopped continues.
bool stop_here() {
    const std::sig_atomic_t continues_before = noted.continues;
    change_mask(SIG_UNBLOCK, SIGCONT);  // a continue since the stop was asked
    bool continued = noted.continues != continues_before;
    if (!continued) {
        struct sigaction stop = {};
        stop.sa_handler = SIG_DFL;
        struct sigaction ours;
        ::sigaction(SIGTSTP, &stop, &ours);
        ::raise(SIGTSTP);  // pending: SIGTSTP is held
        if (noted.continues == continues_before) {
            // Stops here until continued. Every signal comes through: one
            // sent while stopped (a kill with its continue) is noted.
            ::sigprocmask(SIG_SETMASK, &taken.while_waiting, nullptr);
            ::sigprocmask(SIG_BLOCK, &taken.held, nullptr);
        } else {
            struct sigaction ignore = {};
            ignore.sa_handler = SIG_IGN;
            ::sigaction(SIGTSTP, &ignore, nullptr);  // discards the pending stop
        }
        ::sigaction(SIGTSTP, &ours, nullptr);
        continued = noted.continues != continues_before;
    }
    change_mask(SIG_BLOCK, SIGCONT);
    noted.at[SIGCONT] = 0;  // taken here
    noted.at[SIGTSTP] = 0;
    return continued;
}

void die_of(int signal_number) {
    struct sigaction end = {};
    end.sa_handler = SIG_DFL;
    ::sigaction(signal_number, &end, nullptr);
    ::raise(signal_number);  // pending while held
    change_mask(SIG_UNBLOCK, signal_number);
    ::_exit(128 + signal_number);  // not reached: the default action ends it
}

bool death_noted() {
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        const bool other = signal_number == SIGTSTP || signal_number == SIGCONT || signal_number == SIGWINCH;
        if (!other && noted.at[signal_number] != 0) return true;
    }
    return false;
}

bool wait_for_foreground(int fd) {
    for (;;) {
        if (death_noted()) return false;  // for the wait to report
        const pid_t foreground = ::tcgetpgrp(fd);
        if (foreground < 0) return errno == ENOTTY;  // not the controlling terminal
        if (foreground == ::getpgrp()) return true;
        // tcdrain() changes nothing, but from the background it raises
        // SIGTTOU, which stops the process until the shell continues it in
        // the foreground. It fails when that can never happen (an orphaned
        // process group), and it returns without stopping when SIGTTOU is
        // ignored: then the system lets a background process set the
        // terminal, and so does the program. The signals come through
        // meanwhile, so that a kill with its continue ends the wait.
        sigset_t held;
        ::sigprocmask(SIG_SETMASK, &taken.while_waiting, &held);
        const int drained = ::tcdrain(fd);
        const int error = errno;
        ::sigprocmask(SIG_SETMASK, &held, nullptr);
        if (drained == 0) return true;
        if (error != EINTR) return false;
    }
}

void take_waiting_continue() {
    sigset_t resume;
    sigemptyset(&resume);
    sigaddset(&resume, SIGCONT);
    siginfo_t info{};
    const struct timespec no_time = {0, 0};
    if (::sigtimedwait(&resume, &info, &no_time) == SIGCONT) noted.continue_sender = info.si_pid;
    noted.at[SIGCONT] = 0;
}

void forget_resizes() { noted.at[SIGWINCH] = 0; }

bool continued_by_the_shell() {
    const pid_t sender = noted.continue_sender;
    if (sender <= 0 || sender == ::getpid()) return false;
    const pid_t session = ::getsid(0);
    for (pid_t parent = ::getppid(); parent > 0 && ::getsid(parent) == session; parent = parent_of(parent)) {
        if (parent == sender) return true;
    }
    return false;
}

bool takes_broken_pipes() { return taken.broken_pipes; }

}  // namespace console::posix
