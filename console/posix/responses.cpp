// SPDX-License-Identifier: GPL-3.0-or-later
#include "responses.h"

namespace console::posix {

void come_back(Standing& standing, Responder& mode) {
    if (!standing.given_back || !mode.take_again()) return;
    standing.given_back = false;
    if (!standing.continued) return;  // the stop was discarded: nothing was drawn over
    standing.continued = false;
    mode.redraw(mode.continued_by_the_shell() ? Redraw::below : Redraw::over);
}

void respond(const Event& event, Standing& standing, Responder& mode) {
    switch (event.what) {
    case Happened::stop_asked:
        if (!standing.given_back) mode.give_back();
        standing.given_back = true;
        standing.continued = mode.stop() || standing.continued;
        come_back(standing, mode);
        return;
    case Happened::continued:
        if (standing.given_back) {
            standing.continued = true;
            come_back(standing, mode);
            return;
        }
        // Stopped by SIGSTOP, SIGTTIN or SIGTTOU, with the mode left on the
        // terminal: the shell may have set its own meanwhile.
        mode.set_mode_again();
        mode.redraw(mode.continued_by_the_shell() ? Redraw::below : Redraw::over);
        return;
    case Happened::resized: mode.resize(); return;
    case Happened::input:
    case Happened::writable:
    case Happened::timeout:
    case Happened::failed: return;
    case Happened::death_asked: mode.die(event.signal);
    }
}

}  // namespace console::posix
