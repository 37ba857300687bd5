// SPDX-License-Identifier: GPL-3.0-or-later
// The line at the prompt drawn again after a stop: whole, prompt and typed
// text, under the shell's lines when a job-control shell reported the stop
// (also a stop before editing began, as for a job started in the
// background), and over itself, from its first screen row, when the process
// was continued without anyone writing (kill -STOP and -CONT, a debugger).

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "dialogue_screen.h"
#include "pty_terminal.h"
#include "shell_job.h"
#include "temporary_folder.h"
#include "transcript.h"

namespace {

using e2e::PtyTerminal;

using transcript::request;
using transcript::typing_prompt;

// A line of 60 characters, which wraps after its 48th on 80 columns.
const std::string long_line = "123456789012345678901234567890123456789012345678901234567890";
const std::string first_row = typing_prompt + long_line.substr(0, 48);
const std::string second_row = long_line.substr(48);

TEST(StoppedBeforeEditing, StartedInTheBackgroundDrawsThePromptUnderTheShellsLinesAfterFg) {
    e2e::EditingShell session;
    PtyTerminal& shell = session.shell;
    shell.type(std::string(FATORES_BINARY) + " &\r");
    ASSERT_TRUE(e2e::shell_says(shell, "Stopped")) << shell.screen();
    shell.type("fg\r");
    ASSERT_TRUE(shell.wait_until([&] { return e2e::is_prompt_mode(shell.settings()) && session.row_of_fg() > 0; }))
        << shell.screen();
    shell.type("12");
    ASSERT_TRUE(shell.wait_until([&] { return shell.line(shell.cursor_row()).ends_with("12"); })) << shell.screen();
    EXPECT_EQ(shell.line(shell.cursor_row()), typing_prompt + "12") << "the prompt on the edited line\n"
                                                                    << shell.screen();
    EXPECT_EQ(shell.cursor_row(), session.row_of_fg() + 1) << shell.screen();
    e2e::complete_123_and_end(shell);
}

TEST(StoppedWhileEditing, AWrappedLineIsDrawnWholeUnderTheShellsLinesAfterFg) {
    e2e::EditingShell session;
    PtyTerminal& shell = session.shell;
    shell.type(std::string(FATORES_BINARY) + "\r");
    int row = 0;
    ASSERT_TRUE(shell.wait_until([&] {
        row = e2e::row_starting_with(shell, request);
        return row > 0 && e2e::is_prompt_mode(shell.settings());
    })) << shell.screen();
    shell.type(long_line);
    ASSERT_TRUE(shell.wait_until([&] { return shell.line(row) == first_row && shell.line(row + 1) == second_row; }))
        << shell.screen();

    shell.type("\x1a");  // Ctrl+Z
    ASSERT_TRUE(e2e::shell_says(shell, "Stopped")) << shell.screen();
    shell.type("fg\r");
    ASSERT_TRUE(shell.wait_until([&] {
        const int fg = session.row_of_fg();
        return fg > 0 && e2e::is_prompt_mode(shell.settings()) && shell.cursor_row() == fg + 2 &&
               shell.line(fg + 2) == second_row;
    })) << shell.screen();
    const int fg = session.row_of_fg();
    EXPECT_EQ(shell.line(fg + 1), first_row) << shell.screen();
    EXPECT_TRUE(shell.line(fg - 1).ends_with("fg")) << "the shell's lines kept\n" << shell.screen();

    shell.type(
        "\x15"
        "0\r");  // Ctrl+U, then a zero
    ASSERT_TRUE(shell.wait_until([&] { return shell.line(shell.cursor_row()) == e2e::shell_line(); }))
        << shell.screen();
}

// A line that ends just at a row's end, stopped and continued by fg: it is
// drawn again with the cursor at the start of the next row, where the next
// character typed goes. The keys are known read before Ctrl+Z, which throws
// away what is unread.
struct FullRowCase {
    const char* name;
    int columns;
    std::string before;  // typed and taken first (Enter on an empty line)
    std::string typed;   // ends at the row's end
    std::string shown;   // the end of the row it fills, as the screen shows it
    friend void PrintTo(const FullRowCase& row, std::ostream* os) { *os << row.name; }
};

class FullRowAfterFg : public ::testing::TestWithParam<FullRowCase> {};

TEST_P(FullRowAfterFg, TheNextCharacterGoesOnTheNextRow) {
    const FullRowCase& row = GetParam();
    e2e::PtyOptions options;
    options.columns = row.columns;
    PtyTerminal shell(e2e::interactive_shell(true), options);
    ASSERT_TRUE(e2e::set_up_shell(shell)) << shell.screen();
    shell.type(std::string(FATORES_BINARY) + "\r");
    ASSERT_TRUE(shell.wait_until([&] {
        return e2e::row_starting_with(shell, request.substr(0, 16)) > 0 && e2e::is_prompt_mode(shell.settings());
    })) << shell.screen();
    const pid_t program = e2e::only_child_of(shell.pid());
    const long long before = PtyTerminal::bytes_read(program);
    shell.type(row.before + row.typed);
    const auto taken = static_cast<long long>(row.before.size()) + static_cast<long long>(row.typed.size());
    ASSERT_TRUE(shell.wait_until([&] {
        return PtyTerminal::bytes_read(program) >= before + taken && PtyTerminal::waiting_for_input(program);
    })) << PtyTerminal::describe(program);
    shell.type("\x1a");  // Ctrl+Z
    ASSERT_TRUE(e2e::shell_says(shell, "Stopped")) << shell.screen();
    shell.type("fg\r");
    ASSERT_TRUE(shell.wait_until([&] {
        return shell.line(shell.cursor_row() - 1).ends_with(row.shown) && shell.cursor_column() == 1 &&
               e2e::is_prompt_mode(shell.settings());
    })) << shell.screen();
    const int next_row = shell.cursor_row();
    shell.type("3");
    ASSERT_TRUE(shell.wait_until([&] { return shell.line(next_row) == "3"; })) << shell.screen();
    EXPECT_EQ(shell.cursor_row(), next_row) << shell.screen();
    EXPECT_EQ(shell.cursor_column(), 2) << shell.screen();
}

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, FullRowAfterFg,
    ::testing::Values(
        // The prompt is 31 wide there (its tab stops at the last column).
        FullRowCase{"a_blank_after_the_prompt_in_32_columns", 32, "", " ", "inteiro"},
        FullRowCase{"two_rows_after_an_empty_line_in_20_columns", 20, "\r", std::string(39, '1') + "2", "12"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void create(const std::string& path) {
    const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (made >= 0) ::close(made);
}

// A key typed just before Ctrl+Z, which the terminal throws away with the
// rest of its input as it stops the job, after the program saw it come: the
// program is held there (LD_PRELOAD) until the stop was typed. After fg the
// line is drawn again at once, and editing goes on without a key first. So
// too for a user other than the terminal's owner (after `su`), who may not
// open the terminal by its name.
struct GateRow {
    const char* name;
    bool another_user;
    friend void PrintTo(const GateRow& row, std::ostream* os) { *os << row.name; }
};

class KeyTheStopThrewAway : public ::testing::TestWithParam<GateRow> {};

TEST_P(KeyTheStopThrewAway, DoesNotHoldBackTheLineAfterFg) {
    if (GetParam().another_user && (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0 ||
                                    !e2e::others_may_run(FATORES_BINARY) || !e2e::others_may_run(STOP_GATE_PRELOAD)))
        GTEST_SKIP() << "needs root, setpriv, and the program where others may run it";
    const scratch::Folder folder("fatores-gate");
    ::chmod(folder.path().c_str(), 0777);  // for the other user's program too
    const std::string gate = folder.file("gate");
    e2e::EditingShell session;
    PtyTerminal& shell = session.shell;
    // A program built with AddressSanitizer takes a library loaded before
    // its runtime when told so.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options =
        (asan != nullptr ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0";
    shell.type(std::string("export LD_PRELOAD=") + STOP_GATE_PRELOAD + " FATORES_READ_GATE=" + gate +
               " ASAN_OPTIONS=" + asan_options + "\r");
    // `nobody`, the terminal root's; the library is loaded into the program
    // alone.
    const std::string as_user = GetParam().another_user ? "env -u LD_PRELOAD setpriv --reuid=65534 --regid=65534 "
                                                          "--clear-groups /usr/bin/env LD_PRELOAD=$LD_PRELOAD "
                                                        : "";
    shell.type(as_user + FATORES_BINARY + "\r");
    int row = 0;
    ASSERT_TRUE(shell.wait_until([&] {
        row = e2e::row_starting_with(shell, request);
        return row > 0 && e2e::is_prompt_mode(shell.settings());
    })) << shell.screen();
    shell.type("12");
    ASSERT_TRUE(shell.wait_until([&] { return shell.line(row) == typing_prompt + "12"; })) << shell.screen();
    const pid_t program = e2e::only_child_of(shell.pid());

    create(gate + ".armed");
    shell.type("7");
    ASSERT_TRUE(shell.wait_until([&] { return exists(gate + ".reached"); })) << PtyTerminal::describe(program);
    shell.type("\x1a");  // Ctrl+Z: the 7 is thrown away
    // Held between the wait that saw the 7 and the read, the program takes
    // the stop only once the read found nothing and it waits again.
    ASSERT_TRUE(shell.wait_until([&] { return shell.unread_input() == 0; })) << PtyTerminal::describe(program);
    create(gate);
    ASSERT_TRUE(e2e::shell_says(shell, "Stopped")) << shell.screen();
    shell.type("fg\r");
    ASSERT_TRUE(shell.wait_until([&] {
        const int fg = e2e::row_starting_with(shell, e2e::shell_line("fg"));
        // Under fg's command, which may take two rows.
        return fg > 0 && shell.cursor_row() > fg && shell.line(shell.cursor_row()) == typing_prompt + "12" &&
               e2e::is_prompt_mode(shell.settings());
    })) << "drawn again after fg\n"
        << PtyTerminal::describe(program) << "\n"
        << shell.screen();
    e2e::complete_123_and_end(shell);
}

INSTANTIATE_TEST_SUITE_P(StoppedWhileEditing, KeyTheStopThrewAway,
                         ::testing::Values(GateRow{"the_terminals_owner", false}, GateRow{"another_user", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A continue no shell reports: kill -STOP and -CONT, or kill -TSTP and -CONT
// to a job whose parent does not report stops.
struct SilentStopRow {
    const char* name;
    int stop;
    friend void PrintTo(const SilentStopRow& row, std::ostream* os) { *os << row.name; }
};

class SilentContinue : public ::testing::TestWithParam<SilentStopRow> {};

TEST_P(SilentContinue, DrawsAWrappedLineOverItselfFromItsFirstRow) {
    e2e::PtyOptions options;
    options.foreground_job = true;
    PtyTerminal terminal({FATORES_BINARY}, options);
    ASSERT_TRUE(e2e::wait_for_prompt(terminal)) << terminal.screen();
    terminal.type(long_line);
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.line(4) == first_row && terminal.line(5) == second_row; }))
        << terminal.screen();
    const pid_t program = terminal.pid();

    ::kill(program, GetParam().stop);
    ASSERT_TRUE(terminal.wait_until([&] { return PtyTerminal::state_of(program) == 'T'; }))
        << PtyTerminal::describe(program);
    ::kill(program, SIGCONT);
    ASSERT_TRUE(terminal.wait_until([&] { return PtyTerminal::handled(program, SIGCONT); }))
        << PtyTerminal::describe(program);
    // Whatever the redraw wrote comes before the echo of a key typed now.
    terminal.type("9");
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.line(terminal.cursor_row()).ends_with(second_row + "9"); }))
        << terminal.screen();
    EXPECT_EQ(terminal.line(4), first_row) << terminal.screen();
    EXPECT_EQ(terminal.line(5), second_row + "9") << terminal.screen();
    EXPECT_TRUE(terminal.line(6).empty()) << terminal.screen();
    EXPECT_EQ(e2e::count_of(terminal.screen(), request), 1u) << "the prompt drawn once\n" << terminal.screen();

    terminal.type(
        "\x15"
        "0\r");  // Ctrl+U, then a zero
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Settings and modes that another program set on the terminal while this
// one was stopped (line mode with echo, bracketed paste off): the mode of
// the line being edited is taken again after the continue.
TEST_P(SilentContinue, TakesTheLineEditorsModeAgain) {
    e2e::PtyOptions options;
    options.foreground_job = true;
    PtyTerminal terminal({FATORES_BINARY}, options);
    ASSERT_TRUE(e2e::wait_for_prompt(terminal)) << terminal.screen();
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.private_modes().bracketed_paste; }))
        << "bracketed paste on while editing";
    const pid_t program = terminal.pid();

    ::kill(program, GetParam().stop);
    ASSERT_TRUE(terminal.wait_until([&] { return PtyTerminal::state_of(program) == 'T'; }))
        << PtyTerminal::describe(program);
    {
        const std::string path = "/proc/" + std::to_string(program) + "/fd/0";
        const int other = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::tcsetattr(other, TCSANOW, &e2e::new_terminal_settings()), 0);
        const std::string paste_off = "\x1b[?2004l";
        ASSERT_EQ(::write(other, paste_off.data(), paste_off.size()), static_cast<ssize_t>(paste_off.size()));
        ::close(other);
    }
    ASSERT_TRUE(terminal.wait_until([&] { return !terminal.private_modes().bracketed_paste; }));
    ::kill(program, SIGCONT);
    ASSERT_TRUE(terminal.wait_until([&] {
        return e2e::is_prompt_mode(terminal.settings()) && terminal.private_modes().bracketed_paste;
    })) << e2e::settings_differences(e2e::prompt_settings(e2e::new_terminal_settings()), terminal.settings())
        << "\nbracketed paste " << (terminal.private_modes().bracketed_paste ? "on" : "off");
    terminal.type("7\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal, "7 Tem  1 Fatores Logo, eh primo")) << terminal.screen();
}

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Stops, SilentContinue,
                         ::testing::Values(SilentStopRow{"SIGSTOP", SIGSTOP}, SilentStopRow{"SIGTSTP", SIGTSTP}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
