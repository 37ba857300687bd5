// SPDX-License-Identifier: GPL-3.0-or-later
// The one place where the program waits on Linux. The signals it takes are
// held everywhere else: their handlers only note them, and they come through
// only while the program waits here, which returns what happened. A signal
// that comes while the program computes acts at its next wait.
#pragma once

#include <poll.h>

namespace console::posix {

enum class Happened {
    input,        // the descriptor has bytes to read (or its end, or a hang-up)
    writable,     // the descriptor takes bytes again
    timeout,      // the time given passed
    resized,      // the window changed its size (SIGWINCH)
    stop_asked,   // SIGTSTP: give the terminal back and stop
    continued,    // SIGCONT, after a stop the program did not ask for
    death_asked,  // a signal whose default action ends the process
    failed,       // the descriptor cannot be waited on
};

struct Event {
    Happened what = Happened::timeout;
    int signal = 0;  // the signal, for death_asked
};

// Installs the handlers that note the signals and holds the signals, once
// per process. Signals the program was started with ignored stay ignored.
// `give_back_at_once` is called from the handler of a signal raised by a
// fault, which cannot wait: it must be async-signal-safe.
void take_signals(void (*give_back_at_once)());

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT), a signal came,
// or `limit_ms` passed (never, when negative). `fd` -1 waits for signals and
// the time alone.
Event wait_for(int fd, short events, int limit_ms);

// Stops the process as SIGTSTP's default action does, the terminal given
// back already. True when a continue came: the process was stopped and
// continued, or a continue since the stop was asked made it moot. False
// when the kernel discarded the stop (a process group without a shell to
// continue it is never stopped).
bool stop_here();

// Ends the process by `signal_number`'s default action, as its sender
// expects, the terminal given back already.
[[noreturn]] void die_of(int signal_number);

// Waits until the process is in the foreground of the terminal `fd`: a
// background process is stopped by SIGTTOU here until the shell brings it to
// the foreground. True at once for a terminal that is not the controlling
// one. False when the terminal cannot be asked, the process could never get
// there (its process group is orphaned), or a death was asked meanwhile.
bool wait_for_foreground(int fd);

// True when a signal that ends the process was noted and not yet reported.
bool death_noted();

// Takes a continue that is waiting to come through (one sent while a stop
// by SIGTTOU held the process), so that the wait does not report it again.
void take_waiting_continue();

// Forgets a resize noted while nobody drew anything that follows the width.
void forget_resizes();

// True when the last SIGCONT came from the job-control shell that reported
// the stop and continues the job (`fg`, `bg`), having written its own lines
// under the program's: a process of the program's own session that is one
// of its parents, the shell itself or whoever the shell started it through
// (a script, a program that passes the continue on). A continue sent from
// elsewhere (a kill from another terminal, a debugger, another job or a
// helper of the same session) finds the screen as the program left it.
bool continued_by_the_shell();

// True when the program took SIGPIPE at its wait: it was not started with
// it ignored.
bool takes_broken_pipes();

}  // namespace console::posix
