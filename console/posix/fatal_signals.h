// SPDX-License-Identifier: GPL-3.0-or-later
// The signals whose default action ends the process, and where the program
// takes each: at the wait, in ordinary code, or in its handler, for the ones
// a fault raises, which cannot wait.
#pragma once

#include <span>

namespace console::posix {

enum class TakenWhere {
    at_the_wait,  // held everywhere else; the wait returns it
    at_once,      // raised by a fault: held, it would kill at once
};

struct FatalSignal {
    int number;
    TakenWhere where;
};

// Every signal from 1 to SIGSYS whose default action ends the process
// (SIGKILL aside: nobody takes it). The real-time signals, SIGRTMIN to
// SIGRTMAX, end it too; the wait takes them all, as it takes these.
std::span<const FatalSignal> fatal_signals();

}  // namespace console::posix
