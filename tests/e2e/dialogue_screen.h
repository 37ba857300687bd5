// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogue as a test sees it on the screen of a PtyTerminal: text shown
// anywhere, the prompt and the summary waited for, and a line to type.
#pragma once

#include <cstddef>
#include <string>

#include "pty_terminal.h"
#include "transcript.h"

namespace e2e {

inline bool on_screen(const PtyTerminal& terminal, const std::string& text) {
    return terminal.screen().find(text) != std::string::npos;
}

// Whether the request starts screen line `row` and the terminal is in the
// mode a number is read in, made from the settings `found` (a new
// terminal's, unless told).
inline bool at_prompt(const PtyTerminal& terminal, const struct termios& found, int row = 4) {
    return terminal.line(row).starts_with(transcript::request) && is_prompt_mode(terminal.settings(), found);
}
inline bool at_prompt(const PtyTerminal& terminal, int row = 4) {
    return at_prompt(terminal, new_terminal_settings(), row);
}

// Waits until the prompt stands at the start of screen line `row`, as
// at_prompt says; false if it did not come.
inline bool wait_for_prompt(PtyTerminal& terminal, int row = 4) {
    return terminal.wait_until([&] { return at_prompt(terminal, row); });
}

// The summary of 12, the number most tests enter.
inline const std::string summary_of_12 = "12 Tem  3 Fatores";

// Waits until `summary` is on the screen and the key wait began; false if
// that did not come.
inline bool wait_for_summary(PtyTerminal& terminal, const std::string& summary) {
    return terminal.wait_until([&] { return on_screen(terminal, summary) && is_key_wait_mode(terminal.settings()); });
}

// A 2 and a 3 with `blanks` between them: a line as long as wanted whose
// number is the 3 once the 2 is deleted.
inline std::string two_blanks_three(int blanks) {
    std::string line = "2";
    line.append(static_cast<std::size_t>(blanks), ' ');
    return line.append("3");
}

}  // namespace e2e
