// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl+D on an empty line ends the program like a zero, and leaves the
// cursor at the start of the next line, so that the shell's next output (its
// prompt) starts a line of its own instead of following the program's prompt.
// With bracketed paste the line editor moves there itself; without it (the
// user's choice, or a terminal named dumb) the program does.

#include <fstream>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pty_terminal.h"
#include "shell_job.h"
#include "temporary_folder.h"
#include "transcript.h"

namespace {

using e2e::PtyTerminal;

using transcript::request;

struct CtrlDRow {
    const char* name;
    const char* term;     // the TERM the program runs with
    const char* inputrc;  // the user's inputrc
    friend void PrintTo(const CtrlDRow& row, std::ostream* os) { *os << row.name; }
};

class CtrlDAtAnEmptyLine : public ::testing::TestWithParam<CtrlDRow> {};

TEST_P(CtrlDAtAnEmptyLine, LeavesTheShellsPromptOnALineOfItsOwn) {
    const scratch::Folder folder("fatores-ctrl-d");
    const std::string inputrc = folder.file("inputrc");
    std::ofstream(inputrc) << GetParam().inputrc;

    PtyTerminal shell(e2e::interactive_shell(false));
    ASSERT_TRUE(e2e::set_up_shell(shell)) << shell.screen();
    shell.type(std::string("/usr/bin/env TERM=") + GetParam().term + " INPUTRC=" + inputrc + " " + FATORES_BINARY +
               "\r");
    // The shell's command may take more than one line: the prompt's row is
    // where the request is.
    int row = 0;
    ASSERT_TRUE(shell.wait_until([&] {
        row = e2e::row_starting_with(shell, request);
        return row > 0 && e2e::is_prompt_mode(shell.settings());
    })) << shell.screen();

    shell.type("\x04");
    ASSERT_TRUE(shell.wait_until([&] {
        return shell.cursor_row() >= row && shell.line(shell.cursor_row()).ends_with(e2e::shell_line());
    })) << shell.screen();
    EXPECT_EQ(shell.line(row), request) << shell.screen();
    EXPECT_EQ(shell.line(row + 1), e2e::shell_line()) << "the shell's prompt on the next line\n" << shell.screen();
}

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Terminals, CtrlDAtAnEmptyLine,
                         ::testing::Values(
                             CtrlDRow{"bracketed_paste_off", "xterm", "set enable-bracketed-paste off\n"},
                             CtrlDRow{"dumb_terminal", "dumb", ""},
                             CtrlDRow{"bracketed_paste_on", "xterm", "set enable-bracketed-paste on\n"}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
