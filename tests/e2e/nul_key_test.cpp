// SPDX-License-Identifier: GPL-3.0-or-later
// The NUL byte at the key wait, in a real pseudo-terminal: Ctrl+@ and
// Ctrl+Space send it, and a Ctrl+D typed ahead while the terminal is still in
// line mode reaches the wait as one. It is a key like any other: it ends the
// wait, whole.

#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "dialogue_screen.h"
#include "pty_terminal.h"
#include "transcript.h"

namespace {

using e2e::PtyTerminal;

using transcript::request;

TEST(NulKey, TypedAtTheWaitEndsItAndTheNextResultWaitsForItsOwnKey) {
    PtyTerminal terminal(FATORES_BINARY);
    ASSERT_TRUE(e2e::wait_for_prompt(terminal)) << terminal.screen();
    // Two numbers on one line: 13 needs no typing, so only a key that ends
    // the first wait whole lets 13's result wait for a key of its own.
    terminal.type("12 13\r");
    ASSERT_TRUE(terminal.wait_until([&] {
        return terminal.line(8) == "12 Tem  3 Fatores" && e2e::is_key_wait_mode(terminal.settings());
    })) << terminal.screen();
    terminal.type(std::string(1, '\0'));
    ASSERT_TRUE(terminal.wait_until([&] {
        return terminal.line(7) == "13 Tem  1 Fatores Logo, eh primo" && e2e::is_key_wait_mode(terminal.settings());
    })) << "the NUL ended the wait\n"
        << terminal.screen();
    terminal.type("x");
    ASSERT_TRUE(terminal.wait_until([&] { return e2e::at_prompt(terminal) && terminal.line(7).empty(); }))
        << "13's result waited for its own key\n"
        << terminal.screen();
    terminal.type("0\r");
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(NulKey, CtrlDTypedAheadInLineModeEndsTheWait) {
    // Standard input a pipe: the program leaves the terminal in its line mode
    // until the key wait, so the Ctrl+D typed now, before there is anything
    // to wait for, lies in the terminal's line buffer as an end of file. Once
    // the wait takes line mode off, it is read as a NUL byte.
    e2e::PtyOptions options;
    options.input_from_pipe = true;
    PtyTerminal terminal({FATORES_BINARY}, options);
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.line(4).starts_with(request); })) << terminal.screen();
    ASSERT_TRUE(e2e::is_line_mode_with_echo(terminal.settings()));
    terminal.type("\x04");  // Ctrl+D
    // 7's result shows only once the wait after 12 has ended. (12's result
    // itself may be cleared before the screen is looked at.)
    terminal.feed_input("12\n7\n");
    ASSERT_TRUE(terminal.wait_until([&] {
        return terminal.line(2) == transcript::exit_hint &&
               terminal.screen().find("7 Tem  1 Fatores Logo, eh primo") != std::string::npos &&
               terminal.screen().find("12 Tem") == std::string::npos && e2e::is_key_wait_mode(terminal.settings());
    })) << "the Ctrl+D typed ahead ended the wait after 12\n"
        << terminal.screen();
    terminal.type("x");
    terminal.feed_input("0\n");
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
