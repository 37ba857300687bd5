// SPDX-License-Identifier: GPL-3.0-or-later
// What the program does about each thing the wait reports that is not
// input: a stop, a continue, a death, a resize. The decisions only; the
// mode in force carries them out (Responder), so that they can be shown
// without a terminal.
#pragma once

#include "wait.h"

namespace console::posix {

// Where the edited line is drawn again after a continue: under what the
// shell wrote (below), over itself (over), or not at all.
enum class Redraw { none, below, over };

// The steps a mode of the terminal takes; each mode carries them out in
// its own way (the key wait's raw input, the line editor's, or the user's
// settings, where most are nothing).
class Responder {
public:
    virtual ~Responder() = default;
    virtual void give_back() = 0;                   // the settings found on the terminal
    virtual bool stop() = 0;                        // true when continued since
    virtual bool take_again() = 0;                  // false in the background: not yet
    virtual void set_mode_again() = 0;              // after a stop the program did not ask for
    [[noreturn]] virtual void die(int signal) = 0;  // the terminal given back, by the signal's default action
    virtual void resize() = 0;
    virtual void redraw(Redraw where) = 0;
    virtual bool continued_by_the_shell() = 0;
};

// Where the program stands between waits: whether a stop gave the terminal
// back and it was not taken again yet, and whether it was continued since.
struct Standing {
    bool given_back = false;
    bool continued = false;
};

// Does what `event` asks of `mode`; nothing for input, output, timeouts and
// failures, which are the waiter's.
void respond(const Event& event, Standing& standing, Responder& mode);

// Takes the mode again once the process is in the foreground, after a stop
// gave the terminal back: `fg` of a job that `bg` left running sends it no
// signal, so each wait asks first.
void come_back(Standing& standing, Responder& mode);

}  // namespace console::posix
