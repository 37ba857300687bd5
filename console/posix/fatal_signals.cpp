// SPDX-License-Identifier: GPL-3.0-or-later
#include "fatal_signals.h"

#include <csignal>

namespace console::posix {

std::span<const FatalSignal> fatal_signals() {
    using enum TakenWhere;
    // SIGPIPE comes from a write to a pipe nobody reads. Held, the write
    // fails with EPIPE instead, and the writer dies of the signal then.
    // SIGSYS is raised by a system call the kernel refuses (seccomp).
    static constexpr FatalSignal table[] = {
        {SIGHUP, at_the_wait},    {SIGINT, at_the_wait},  {SIGQUIT, at_the_wait}, {SIGILL, at_once},
        {SIGTRAP, at_once},       {SIGABRT, at_once},     {SIGBUS, at_once},      {SIGFPE, at_once},
        {SIGUSR1, at_the_wait},   {SIGSEGV, at_once},     {SIGUSR2, at_the_wait}, {SIGPIPE, at_the_wait},
        {SIGALRM, at_the_wait},   {SIGTERM, at_the_wait}, {SIGXCPU, at_the_wait}, {SIGXFSZ, at_the_wait},
        {SIGVTALRM, at_the_wait}, {SIGPROF, at_the_wait}, {SIGIO, at_the_wait},   {SIGPWR, at_the_wait},
        {SIGSYS, at_once},
#ifdef SIGSTKFLT  // not on every architecture
        {SIGSTKFLT, at_the_wait},
#endif
    };
    return table;
}

}  // namespace console::posix
