// SPDX-License-Identifier: GPL-3.0-or-later
// The screen clear after a key wait, in a real pseudo-terminal, for the
// terminal type TERM names: a terminal with a clear capability is cleared;
// one without (a dumb terminal such as Emacs' shell buffer), of a type
// nobody knows, or with TERM unset, gets no control sequence, which it would
// show as text, and the next cycle simply follows the result.

#include <ostream>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "dialogue_screen.h"
#include "pty_terminal.h"
#include "transcript.h"

namespace {

using e2e::PtyTerminal;

const std::string& heading = transcript::exit_hint;
const std::string summary = "12 Tem  3 Fatores";

struct Row {
    const char* name;
    const char* term;  // "" for TERM unset
    bool clears;
    friend void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }
};

class ScreenClear : public ::testing::TestWithParam<Row> {};

TEST_P(ScreenClear, FollowsTheTerminalsOwnCapability) {
    const Row& row = GetParam();
    e2e::PtyOptions options;
    options.term = row.term;
    PtyTerminal terminal({FATORES_BINARY}, options);
    ASSERT_TRUE(e2e::wait_for_prompt(terminal)) << terminal.screen();
    terminal.type("12\r");
    ASSERT_TRUE(terminal.wait_until([&] {
        return terminal.line(8) == summary && e2e::is_key_wait_mode(terminal.settings());
    })) << terminal.screen();
    terminal.type("x");
    if (row.clears) {
        ASSERT_TRUE(terminal.wait_until([&] {
            return terminal.line(1).empty() && terminal.line(2) == heading && e2e::at_prompt(terminal) &&
                   terminal.line(8).empty();
        })) << "a cleared screen and the next prompt at its top\n"
            << terminal.screen();
    } else {
        // Nothing moved the cursor or erased a line: the result stays, and
        // the next cycle's lines follow under it.
        ASSERT_TRUE(e2e::wait_for_prompt(terminal, 11)) << terminal.screen();
        EXPECT_EQ(terminal.line(2), heading) << terminal.screen();
        EXPECT_EQ(terminal.line(8), summary) << terminal.screen();
        EXPECT_EQ(terminal.line(9), heading) << terminal.screen();
    }
    terminal.type("0\r");
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Term, ScreenClear,
    ::testing::Values(Row{"xterm", "xterm", true}, Row{"xterm_256color", "xterm-256color", true},
                      Row{"screen", "screen", true}, Row{"linux_console", "linux", true},
                      // vt100's clear ends in a padding delay, $<50>: not text to write.
                      Row{"vt100_padding_left_out", "vt100", true},
                      Row{"dumb", "dumb", false}, Row{"unknown", "no-such-terminal", false},
                      Row{"unset", "", false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
