// SPDX-License-Identifier: GPL-3.0-or-later
// Job control during a key wait, in a real pseudo-terminal: stops the kernel
// discards, jobs killed while stopped, jobs started in the background, and
// stops and continues in quick succession. Whatever the order, the terminal
// ends up in the mode it was found in, or in the key wait's own mode while
// the program waits in the foreground.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "dialogue_screen.h"
#include "pty_terminal.h"
#include "shell_job.h"
#include "temporary_folder.h"
#include "transcript.h"
#include "where_rows.h"

namespace {

using e2e::PtyTerminal;
using e2e::summary_of_12;
using e2e::where_rows;
using e2e::WhereRow;

using transcript::request;
using transcript::typing_prompt;

// The editing shell of shell_job.h, with the settings it gives the commands
// it runs read before the program starts, to compare with those after.
struct ShellComparingSettings : e2e::EditingShell {
    ShellComparingSettings() {
        found_for_commands_ = settings_for_commands();
        modes_at_prompt_ = shell.private_modes();
    }

    // Kills the stopped job `program` with `kill %1`: it dies of SIGTERM at
    // once. The shell reports it terminated, or, having missed the death of
    // a job it has just continued (bash may then still show it stopped, its
    // zombie not reaped), leaves the zombie, whose status tells the death.
    void expect_killed_without_fg(pid_t program) {
        shell.type("kill %1\r");
        // One reading of the process is judged: read again, a zombie seen
        // may have been reaped by then.
        PtyTerminal::Reading seen;
        bool reported = false;
        ASSERT_TRUE(shell.wait_until([&] {
            seen = PtyTerminal::read_process(program);
            reported = shell.screen().find("Terminated") != std::string::npos;
            return seen.state == 'Z' || seen.state == '?' || reported;
        })) << "killed without fg: state "
            << seen.state << "\n"
            << shell.screen();
        if (seen.state == 'Z') {
            EXPECT_TRUE(WIFSIGNALED(seen.zombie_status) && WTERMSIG(seen.zombie_status) == SIGTERM)
                << seen.zombie_status;
        } else {
            ASSERT_TRUE(reported || e2e::shell_says(shell, "Terminated")) << shell.screen();
        }
    }

    // The settings the shell gives the commands it runs, as `stty -g` run
    // by it prints them, and the private modes while it reads a command.
    struct termios settings_for_commands() {
        const std::string file = folder_.file("settings");
        ::unlink(file.c_str());
        // The mark, new each time, is split in the command so that its echo
        // is not one.
        const std::string mark = "SETTINGS" + std::to_string(++readings_) + "READ";
        shell.type("stty -g > " + file + "; echo " + mark.substr(0, 9) + "''" + mark.substr(9) + "\r");
        EXPECT_TRUE(shell.wait_until([&] {
            return shell.screen().find(mark) != std::string::npos &&
                   shell.line(shell.cursor_row()) == e2e::shell_line();
        })) << shell.screen();
        std::ifstream text(file);
        std::string line;
        std::getline(text, line);
        ::unlink(file.c_str());
        if (line.empty()) {
            ADD_FAILURE() << "no settings read\n" << shell.screen();
            return {};
        }
        return e2e::parse_stty(line);
    }

    // Whether the commands after the program get the terminal as the ones
    // before it did, and the shell reads them in the modes it read them in.
    void expect_terminal_as_found_for_commands() {
        const struct termios now = settings_for_commands();
        EXPECT_EQ(e2e::settings_differences(found_for_commands_, now), "") << shell.screen();
        EXPECT_EQ(e2e::private_modes_differences(modes_at_prompt_, shell.private_modes()), "") << shell.screen();
    }

    ShellComparingSettings(const ShellComparingSettings&) = delete;
    ShellComparingSettings& operator=(const ShellComparingSettings&) = delete;

private:
    scratch::Folder folder_{"fatores-shell"};
    int readings_ = 0;
    struct termios found_for_commands_ {};
    e2e::PrivateModes modes_at_prompt_;
};

// Brings the program, waiting at its first prompt, where the row says: 12
// decomposed and the key wait begun, or 12 typed into the line.
void reach(PtyTerminal& terminal, bool editing) {
    if (editing) {
        terminal.type("12");
        ASSERT_TRUE(terminal.wait_until([&] { return terminal.line(4) == typing_prompt + "12"; })) << terminal.screen();
    } else {
        terminal.type("12\r");
        ASSERT_TRUE(e2e::wait_for_summary(terminal, summary_of_12)) << terminal.screen();
    }
}

// Whether the terminal is in the mode of where the program waits.
bool in_waiting_mode(const struct termios& settings, bool editing) {
    return editing ? e2e::is_prompt_mode(settings) : e2e::is_key_wait_mode(settings);
}

class OrphanedProcessGroup : public ::testing::TestWithParam<WhereRow> {};

TEST_P(OrphanedProcessGroup, StopIsDiscardedAndTheProgramGoesOnInItsMode) {
    // As a session leader with no shell, as under `xterm -e` or `ssh -t`,
    // the program's process group is orphaned: the kernel drops SIGTSTP.
    const bool editing = GetParam().while_editing();
    PtyTerminal terminal(FATORES_BINARY);
    ASSERT_TRUE(e2e::wait_for_prompt(terminal)) << terminal.screen();
    reach(terminal, editing);

    ::kill(terminal.pid(), SIGTSTP);
    ASSERT_TRUE(terminal.wait_until([&] { return PtyTerminal::handled(terminal.pid(), SIGTSTP); }))
        << terminal.screen();
    EXPECT_TRUE(in_waiting_mode(terminal.settings(), editing)) << "the program went on in line mode";

    if (editing) {
        terminal.type("3\r");
        ASSERT_TRUE(terminal.wait_until([&] { return terminal.line(8) == "123 Tem  2 Fatores"; }))
            << "editing goes on with what was typed\n"
            << terminal.screen();
    }
    terminal.type("x");
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.line(4) == request && terminal.line(8).empty(); }))
        << "one key ends the wait\n"
        << terminal.screen();
    terminal.type("0\r");
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(terminal.differences_from_start(), "");
}

class StoppedJobOfAnEditingShell : public ::testing::TestWithParam<WhereRow> {};

TEST_P(StoppedJobOfAnEditingShell, DiesOfKillWithoutFg) {
    ShellComparingSettings session;
    PtyTerminal& shell = session.shell;
    const pid_t program = session.start_program();
    ASSERT_GT(program, 0);
    session.reach(GetParam().while_editing());

    ::kill(program, SIGTSTP);
    ASSERT_TRUE(e2e::shell_says(shell, "Stopped")) << shell.screen();
    session.expect_killed_without_fg(program);
    EXPECT_EQ(shell.screen().find("Stopped (tty output)"), std::string::npos) << shell.screen();
    session.expect_terminal_as_found_for_commands();
}

INSTANTIATE_TEST_SUITE_P(Stops, OrphanedProcessGroup, ::testing::ValuesIn(where_rows()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Stops, StoppedJobOfAnEditingShell, ::testing::ValuesIn(where_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// A job that ignores the terminal's stops (SIGTTIN and SIGTTOU, as a
// launcher may leave them) is not stopped in the background: the system
// refuses its reads there instead. Keys typed for the shell meanwhile are
// the shell's, and the program goes on where it was once brought back with
// fg, rather than take the refusal for the end of its input.
class JobIgnoringTerminalStops : public ::testing::TestWithParam<WhereRow> {};

// Stops the program with SIGTSTP, lets the shell continue it with bg and
// read a command, and brings it back with the shell's command `fg`; or,
// with `fg` empty, types "bg; sleep 1; fg" on one line, read whole before
// bg, so that no key comes after it at all.
void stop_bg_and_bring_back_with(const std::string& fg, bool editing) {
    ShellComparingSettings session;
    PtyTerminal& shell = session.shell;
    const pid_t program =
        session.start_program("bash -c 'trap \"\" TTIN TTOU; exec " + std::string(FATORES_BINARY) + "'");
    ASSERT_GT(program, 0);
    session.reach(editing);

    ::kill(program, SIGTSTP);
    ASSERT_TRUE(e2e::shell_says(shell, "Stopped")) << shell.screen();
    if (fg.empty()) {
        shell.type("bg; sleep 1; fg\r");
    } else {
        shell.type("bg\r");
        ASSERT_TRUE(shell.wait_until([&] {
            return shell.screen().find("TTOU; exec") != std::string::npos &&
                   shell.line(shell.cursor_row()) == e2e::shell_line();
        })) << shell.screen();
        // The mark is split in the command so that its echo is not one.
        shell.type("echo FOR''THE-SHELL\r");
        ASSERT_TRUE(shell.wait_until([&] {
            return e2e::row_starting_with(shell, "FORTHE-SHELL") > 0 &&
                   shell.line(shell.cursor_row()) == e2e::shell_line();
        })) << "the shell reads its command\n"
            << shell.screen();
        shell.type(fg + "\r");
    }
    if (editing) {
        ASSERT_TRUE(shell.wait_until([&] {
            return shell.line(shell.cursor_row()) == typing_prompt + "12" && e2e::is_prompt_mode(shell.settings());
        })) << "the line goes on after fg\n"
            << shell.screen();
        e2e::complete_123_and_end(shell);
    } else {
        ASSERT_TRUE(shell.wait_until([&] { return e2e::is_key_wait_mode(shell.settings()); }))
            << "the key wait goes on after fg\n"
            << shell.screen();
        shell.type("x");
        ASSERT_TRUE(e2e::wait_for_prompt(shell)) << shell.screen();
        shell.type("0\r");
        ASSERT_TRUE(shell.wait_until([&] { return shell.line(5) == e2e::shell_line(); })) << shell.screen();
    }
    session.expect_terminal_as_found_for_commands();
}

TEST_P(JobIgnoringTerminalStops, LeavesTheShellsKeysAndGoesOnAfterFg) {
    stop_bg_and_bring_back_with("fg", GetParam().while_editing());
}

// fg of a job that bg left running sends it no signal: the program sees by
// itself that it is in the foreground again, even when no key wakes it.
// Here the shell read its last keys a second before its fg, or read them
// all before bg.
TEST_P(JobIgnoringTerminalStops, GoesOnAfterAnFgThatComesAfterTheShellsLastKeys) {
    stop_bg_and_bring_back_with("sleep 1; fg", GetParam().while_editing());
}

TEST_P(JobIgnoringTerminalStops, GoesOnAfterAnFgThatNoKeyCameBeforeSinceBg) {
    stop_bg_and_bring_back_with("", GetParam().while_editing());
}

INSTANTIATE_TEST_SUITE_P(Stops, JobIgnoringTerminalStops, ::testing::ValuesIn(where_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JobOfAnEditingShell, StartedInTheBackgroundKeepsTheSettingsOfTheForeground) {
    const scratch::Folder folder("fatores-job");
    const std::string fifo = folder.file("more-input");
    ShellComparingSettings session;
    PtyTerminal& shell = session.shell;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // 12 at once; the rest of the input (a 0) only when the test says so.
    shell.type("(echo 12; cat " + fifo + ") | " + FATORES_BINARY + " &\r");
    ASSERT_TRUE(e2e::shell_says(shell, "Stopped")) << "the key wait needs the foreground\n" << shell.screen();
    shell.type("fg\r");
    ASSERT_TRUE(e2e::wait_for_summary(shell, summary_of_12)) << shell.screen();
    shell.type("x");
    // The wait is over and the program reads its pipe: the terminal is in
    // line mode with echo, as before the shell's editing took it.
    ASSERT_TRUE(shell.wait_until([&] {
        return shell.line(4).starts_with(request) && e2e::is_line_mode_with_echo(shell.settings());
    })) << "line mode while the program runs on\n"
        << shell.screen();

    {
        std::FILE* more = std::fopen(fifo.c_str(), "w");
        ASSERT_NE(more, nullptr);
        std::fputs("0\n", more);
        std::fclose(more);
    }
    ASSERT_TRUE(shell.wait_until([&] { return shell.line(4).ends_with(e2e::shell_line()); })) << shell.screen();
    session.expect_terminal_as_found_for_commands();
}

class ForegroundJob : public ::testing::TestWithParam<WhereRow> {};

TEST_P(ForegroundJob, StopsAndContinuesInQuickSuccessionEndInAModeThatFits) {
    const bool editing = GetParam().while_editing();
    e2e::PtyOptions options;
    options.foreground_job = true;
    PtyTerminal terminal({FATORES_BINARY}, options);
    ASSERT_TRUE(e2e::wait_for_prompt(terminal)) << terminal.screen();
    reach(terminal, editing);
    const pid_t program = terminal.pid();

    for (int pair = 0; pair < 100; ++pair) {
        ::kill(program, SIGTSTP);
        ::kill(program, SIGCONT);
    }
    // However the signals met the handlers, the program ends up stopped with
    // the settings given back, or waiting in its own mode.
    // The reading that showed it settled is the one judged.
    bool stopped = false;
    const auto settled = [&] {
        if (PtyTerminal::signal_pending(program, SIGTSTP) || PtyTerminal::signal_pending(program, SIGCONT))
            return false;
        stopped = PtyTerminal::state_of(program) == 'T';
        return stopped || PtyTerminal::waiting_for_input(program);
    };
    ASSERT_TRUE(terminal.wait_until(settled)) << terminal.screen();
    if (stopped) {
        terminal.render_written();
        EXPECT_EQ(terminal.differences_from_start(), "") << "stopped in the program's mode";
        ::kill(program, SIGCONT);
        ASSERT_TRUE(terminal.wait_until([&] { return PtyTerminal::handled(program, SIGCONT); })) << terminal.screen();
    }
    EXPECT_TRUE(in_waiting_mode(terminal.settings(), editing)) << "running, but not in its own mode";

    if (editing) {
        terminal.type("3\r");
        ASSERT_TRUE(terminal.wait_until([&] {
            return terminal.line(8) == "123 Tem  2 Fatores" && e2e::is_key_wait_mode(terminal.settings());
        })) << "the line goes on with what was typed\n"
            << terminal.screen();
    }
    terminal.type("x");
    ASSERT_TRUE(terminal.wait_until([&] {
        return terminal.line(4) == request && terminal.line(8).empty() && e2e::is_prompt_mode(terminal.settings());
    })) << "one key ends the wait\n"
        << terminal.screen();
    terminal.type("0\r");
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(terminal.differences_from_start(), "");
}

INSTANTIATE_TEST_SUITE_P(Stops, ForegroundJob, ::testing::ValuesIn(where_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The same while a line is edited ----------------------------------------

#if FATORES_LINE_EDITING

TEST(JobOfAnEditingShell, StoppedWhileEditingThenBgAndFgDrawsTheTypedLineOnceInTheForeground) {
    ShellComparingSettings session;
    PtyTerminal& shell = session.shell;
    const pid_t program = session.start_program();
    ASSERT_GT(program, 0);
    session.type_into_the_line("12");

    shell.type("\x1a");  // Ctrl+Z
    ASSERT_TRUE(e2e::shell_says(shell, "Stopped")) << shell.screen();
    shell.type("bg\r");
    ASSERT_TRUE(e2e::shell_says(shell, "fatores &")) << shell.screen();
    // In the background the job stops again at once, for the terminal (the
    // shell may or may not have said so yet). An fg typed before that stop
    // would race with it.
    ASSERT_TRUE(shell.wait_until([&] { return PtyTerminal::state_of(program) == 'T'; }))
        << PtyTerminal::describe(program) << "\n"
        << shell.screen();
    shell.type("fg\r");
    // The line is drawn again under the shell's lines once the job is in the
    // foreground, and only then: not into the shell's own prompt after `bg`.
    ASSERT_TRUE(shell.wait_until([&] {
        return shell.line(shell.cursor_row()) == typing_prompt + "12" && e2e::is_prompt_mode(shell.settings());
    })) << "what was typed is shown after fg\n"
        << shell.screen();
    size_t drawn = 0;
    const std::string screen = shell.screen();
    for (size_t at = screen.find(typing_prompt + "12"); at != std::string::npos;
         at = screen.find(typing_prompt + "12", at + 1)) {
        ++drawn;
    }
    EXPECT_EQ(drawn, 2u) << "drawn when typed and after fg only\n" << screen;
    e2e::complete_123_and_end(shell);
    session.expect_terminal_as_found_for_commands();
}

TEST(JobOfAnEditingShell, StartedInTheBackgroundEditsWithTheSettingsOfTheForeground) {
    ShellComparingSettings session;
    PtyTerminal& shell = session.shell;
    shell.type(std::string(FATORES_BINARY) + " &\r");
    ASSERT_TRUE(e2e::shell_says(shell, "Stopped")) << "editing needs the foreground\n" << shell.screen();
    shell.type("fg\r");
    ASSERT_TRUE(shell.wait_until([&] { return e2e::is_prompt_mode(shell.settings()); })) << shell.screen();
    shell.type("5\r");
    ASSERT_TRUE(shell.wait_until([&] {
        return shell.screen().find("5 Tem  1 Fatores") != std::string::npos && e2e::is_key_wait_mode(shell.settings());
    })) << shell.screen();
    shell.type("x");
    ASSERT_TRUE(e2e::wait_for_prompt(shell)) << shell.screen();
    shell.type("0\r");
    ASSERT_TRUE(shell.wait_until([&] { return shell.line(5) == e2e::shell_line(); })) << shell.screen();
    session.expect_terminal_as_found_for_commands();
}
#endif

}  // namespace
