// SPDX-License-Identifier: GPL-3.0-or-later
// The environment the tests start the program (or the shell that runs it)
// in, whatever the environment of the person running them holds. Readline
// reads the runner's ~/.inputrc and takes the width of a terminal that has
// none from COLUMNS, so each would decide what the screen shows: the program
// gets an inputrc of the tests' own, empty (a test that wants settings names
// its own file in INPUTRC), no COLUMNS or LINES, and the TERM the test
// chooses. Called in the child, before it execs the command.
#pragma once

#include <cstdlib>
#include <string>

namespace e2e {

// `term` empty leaves TERM unset.
inline void give_program_environment(const std::string& term) {
    ::setenv("INPUTRC", "/dev/null", 1);
    ::unsetenv("COLUMNS");
    ::unsetenv("LINES");
    if (term.empty()) {
        ::unsetenv("TERM");
    } else {
        ::setenv("TERM", term.c_str(), 1);
    }
}

}  // namespace e2e
