// SPDX-License-Identifier: GPL-3.0-or-later
// Who continued the program decides where its edited line is drawn again:
// the job-control shell that reported the stop (or whoever passes its
// continue on, up the program's own line of parents) wrote its lines under
// the edited one; anyone else, a process of the same session included (a
// job started before, a helper of the script that started the program),
// wrote nothing, and the line is drawn over itself.

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// The children of `parent`, from /proc.
std::vector<pid_t> children_of(pid_t parent) {
    std::ifstream file("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    std::vector<pid_t> children;
    for (long child = 0; file >> child;) children.push_back(static_cast<pid_t>(child));
    return children;
}

// The name /proc gives a process's program, or "".
std::string name_of(pid_t process) {
    std::ifstream file("/proc/" + std::to_string(process) + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

// The child of `parent` that runs `name`, or -1.
pid_t child_named(pid_t parent, const std::string& name) {
    for (pid_t child : children_of(parent)) {
        if (name_of(child) == name) return child;
    }
    return -1;
}

// A script that starts the program with a helper of its own beside it, in
// the same session and process group: on SIGUSR1 the helper continues its
// process group, the program included. Nobody reports the program's stops.
// The helper leaves a file once it takes SIGUSR1: before, the signal would
// end it.
TEST(ContinuedByAProcessOfTheSameSession, ThatIsNotTheShellDrawsAWrappedLineOverItself) {
    const scratch::Folder folder("fatores-helper");
    const std::string ready = folder.file("ready");
    const std::string script = "(trap 'kill -CONT 0' USR1; : > '" + ready + "'; while :; do sleep 0.1; done) & " +
                               std::string(FATORES_BINARY) + "; status=$?; kill $!; exit $status";
    e2e::PtyOptions options;
    options.foreground_job = true;
    PtyTerminal terminal({"/bin/bash", "-c", script}, options);
    ASSERT_TRUE(e2e::wait_for_prompt(terminal)) << terminal.screen();
    const pid_t program = child_named(terminal.pid(), "fatores");
    const pid_t helper = child_named(terminal.pid(), "bash");
    ASSERT_GT(program, 0);
    ASSERT_GT(helper, 0);
    terminal.type(long_line);
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.line(4) == first_row && terminal.line(5) == second_row; }))
        << terminal.screen();

    ::kill(program, SIGSTOP);
    ASSERT_TRUE(terminal.wait_until([&] { return PtyTerminal::state_of(program) == 'T'; }))
        << PtyTerminal::describe(program);
    ASSERT_TRUE(terminal.wait_until([&] { return ::access(ready.c_str(), F_OK) == 0; }));
    ::kill(helper, SIGUSR1);
    ASSERT_TRUE(terminal.wait_until([&] {
        return PtyTerminal::state_of(program) != 'T' && PtyTerminal::handled(program, SIGCONT);
    })) << PtyTerminal::describe(program);
    // Whatever the redraw wrote comes before the echo of a key typed now.
    terminal.type("9");
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.line(terminal.cursor_row()).ends_with(second_row + "9"); }))
        << terminal.screen();
    const std::string screen = terminal.screen();
    EXPECT_EQ(terminal.line(4), first_row) << screen;
    EXPECT_EQ(terminal.line(5), second_row + "9") << screen;
    EXPECT_TRUE(terminal.line(6).empty()) << screen;
    EXPECT_EQ(e2e::count_of(screen, request), 1u) << "the prompt drawn once\n" << screen;

    terminal.type(
        "\x15"
        "0\r");  // Ctrl+U, then a zero
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << terminal.screen();
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The same script run from a job-control shell: the shell is not the
// program's parent, and its `fg` still draws the line under its lines.
TEST(ContinuedByTheShell, ThatStartedAScriptDrawsAWrappedLineUnderTheShellsLines) {
    PtyTerminal shell(e2e::interactive_shell(true));
    ASSERT_TRUE(e2e::set_up_shell(shell)) << shell.screen();
    const std::string command = "/bin/bash -c '" + std::string(FATORES_BINARY) + "; :'";
    shell.type(command + "\r");
    int row = 0;
    ASSERT_TRUE(shell.wait_until([&] {
        row = e2e::row_starting_with(shell, request);
        return row > 0 && e2e::is_prompt_mode(shell.settings());
    })) << shell.screen();
    const pid_t script = e2e::only_child_of(shell.pid());
    const pid_t program = child_named(script, "fatores");
    ASSERT_GT(program, 0);
    shell.type(long_line);
    ASSERT_TRUE(shell.wait_until([&] { return shell.line(row) == first_row && shell.line(row + 1) == second_row; }))
        << shell.screen();

    shell.type("\x1a");  // Ctrl+Z
    ASSERT_TRUE(e2e::shell_says(shell, "Stopped")) << shell.screen();
    // The shell reports the script's stop, which may come before the
    // program's own: it gives the terminal back first.
    ASSERT_TRUE(shell.wait_until([&] { return PtyTerminal::state_of(program) == 'T'; }))
        << PtyTerminal::describe(program);
    // Until the shell's prompt, keys may still meet the program's settings.
    ASSERT_TRUE(shell.wait_until([&] { return shell.line(shell.cursor_row()) == e2e::shell_line(); }))
        << shell.screen();
    shell.type("fg\r");
    // The shell echoes the command it continues on the rows after "fg": as
    // many as its length takes on the 80 columns, the longer the build's
    // path the more.
    const int echo_rows = (static_cast<int>(command.size()) + 79) / 80;
    int fg = 0;
    ASSERT_TRUE(shell.wait_until([&] {
        fg = 0;
        for (int r = 1; r <= 24; ++r) {
            if (shell.line(r) == e2e::shell_line("fg")) fg = r;
        }
        return fg > 0 && e2e::is_prompt_mode(shell.settings()) && shell.cursor_row() == fg + echo_rows + 2 &&
               shell.line(fg + echo_rows + 2) == second_row;
    })) << shell.screen()
        << PtyTerminal::describe(program) << "\n"
        << PtyTerminal::describe(script);
    EXPECT_EQ(shell.line(fg + echo_rows + 1), first_row) << shell.screen();
    EXPECT_EQ(e2e::count_of(shell.screen(), first_row), 2u) << "the line before the stop, and under the shell's\n"
                                                            << shell.screen();

    shell.type(
        "\x15"
        "0\r");  // Ctrl+U, then a zero
    ASSERT_TRUE(shell.wait_until([&] { return shell.line(shell.cursor_row()) == e2e::shell_line(); }))
        << shell.screen();
}

// The shell may take the terminal back before the program has given it
// back: it reports a job stopped once the process it started stops, here the
// script, which stops at once, while the program is still taking its stop.
// The program's stop then leaves the shell's settings alone, and after `fg`
// it must make its own again. Sent one after the other, the two stops make
// that order sure.
TEST(ContinuedByTheShell, AfterTakingTheTerminalFirstEditsInTheProgramsModeAgain) {
    e2e::EditingShell editing;
    PtyTerminal& shell = editing.shell;
    const pid_t script = editing.start_program("/bin/bash -c '" + std::string(FATORES_BINARY) + "; :'");
    ASSERT_GT(script, 0);
    const pid_t program = child_named(script, "fatores");
    ASSERT_GT(program, 0);
    editing.type_into_the_line("1");
    const struct termios editing_settings = shell.settings();
    const e2e::PrivateModes editing_modes = shell.private_modes();

    ASSERT_EQ(::kill(script, SIGTSTP), 0);
    ASSERT_TRUE(e2e::shell_says(shell, "Stopped")) << shell.screen();
    ASSERT_TRUE(shell.wait_until([&] { return shell.line(shell.cursor_row()) == e2e::shell_line(); }))
        << shell.screen();
    ASSERT_EQ(::kill(program, SIGTSTP), 0);
    ASSERT_TRUE(shell.wait_until([&] { return PtyTerminal::state_of(program) == 'T'; }))
        << PtyTerminal::describe(program);

    shell.type("fg\r");
    ASSERT_TRUE(shell.wait_until([&] {
        return shell.line(shell.cursor_row()) == transcript::typing_prompt + "1" &&
               e2e::is_prompt_mode(shell.settings());
    })) << shell.screen()
        << PtyTerminal::describe(program);
    // The whole mode as it was before the stop: every setting and the
    // private modes (bracketed paste).
    EXPECT_EQ(e2e::settings_differences(editing_settings, shell.settings()), "");
    EXPECT_EQ(e2e::private_modes_differences(editing_modes, shell.private_modes()), "");
    // Edited in the program's mode, the 2 is one key of the line, echoed
    // once, and Enter ends the line.
    shell.type("2\r");
    ASSERT_TRUE(e2e::wait_for_summary(shell, e2e::summary_of_12)) << shell.screen();
    shell.type(" ");
    ASSERT_TRUE(e2e::shell_says(shell, transcript::exit_hint)) << shell.screen();
    shell.type("0\r");
    ASSERT_TRUE(shell.wait_until([&] { return shell.line(shell.cursor_row()) == e2e::shell_line(); }))
        << shell.screen();
}

}  // namespace
