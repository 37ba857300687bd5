// SPDX-License-Identifier: GPL-3.0-or-later
// Settings the user changes while the program is stopped, in a real
// interactive bash with job control: `stty -ixon intr ^X` between the stop
// and `fg`. The program goes on from the settings it finds after fg, and
// gives back exactly those at its end, whether it was stopped during a key
// wait or while a line was edited.

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <termios.h>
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
constexpr cc_t ctrl_x = 0x18;

// A file's whole text; empty when it cannot be read.
std::string text_of(const std::string& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Every difference between two settings, one line each; empty when equal.
std::string differences(const struct termios& expected, const struct termios& actual) {
    std::string text;
    const auto flags = [&](const char* name, tcflag_t want, tcflag_t got) {
        if (want != got) text += std::string(name) + " " + std::to_string(want) + " != " + std::to_string(got) + "\n";
    };
    flags("c_iflag", expected.c_iflag, actual.c_iflag);
    flags("c_oflag", expected.c_oflag, actual.c_oflag);
    flags("c_cflag", expected.c_cflag, actual.c_cflag);
    flags("c_lflag", expected.c_lflag, actual.c_lflag);
    for (int i = 0; i < NCCS; ++i) {
        if (expected.c_cc[i] != actual.c_cc[i]) {
            text += "c_cc[" + std::to_string(i) + "] " + std::to_string(expected.c_cc[i]) +
                    " != " + std::to_string(actual.c_cc[i]) + "\n";
        }
    }
    if (cfgetispeed(&expected) != cfgetispeed(&actual) || cfgetospeed(&expected) != cfgetospeed(&actual)) {
        text += "speeds differ\n";
    }
    return text;
}

// The settings the program changed while it waits or edits still carry the
// user's new ones: no flow control, and Ctrl+X to interrupt.
void expect_changed_from_the_new_settings(const struct termios& mode, const char* where) {
    EXPECT_EQ(mode.c_cc[VINTR], ctrl_x) << where;
    EXPECT_EQ(mode.c_iflag & IXON, 0u) << where;
}

// Starts the program as the plain shell's foreground job and waits until it
// edits its first line; returns its pid, or -1.
pid_t start_at_its_prompt(PtyTerminal& shell) {
    shell.type(std::string(FATORES_BINARY) + "\r");
    const bool prompted = shell.wait_until(
        [&] { return shell.screen().find(request) != std::string::npos && e2e::is_prompt_mode(shell.settings()); });
    return prompted ? e2e::only_child_of(shell.pid()) : -1;
}

struct Row {
    const char* name;
    bool while_editing;  // else during the key wait after 12
    friend void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }
};

class SettingsChangedWhileStopped : public ::testing::TestWithParam<Row> {};

TEST_P(SettingsChangedWhileStopped, AreTheOnesTheProgramGoesOnFromAndGivesBack) {
    const bool editing = GetParam().while_editing;
    // Without line editing the shell leaves the terminal in the settings it
    // gives its jobs, so that they can be read at its prompt.
    PtyTerminal shell(e2e::interactive_shell(false));
    ASSERT_TRUE(e2e::set_up_shell(shell)) << shell.screen();
    const struct termios at_start = shell.settings();
    ASSERT_NE(at_start.c_cc[VINTR], ctrl_x);
    ASSERT_NE(at_start.c_iflag & IXON, 0u);

    const pid_t program = start_at_its_prompt(shell);
    ASSERT_GT(program, 0) << shell.screen();
    if (editing) {
        shell.type("12");
        ASSERT_TRUE(shell.wait_until([&] { return shell.screen().find(typing_prompt + "12") != std::string::npos; }))
            << shell.screen();
        shell.type("\x1a");  // Ctrl+Z
    } else {
        shell.type("12\r");
        ASSERT_TRUE(shell.wait_until([&] {
            return shell.screen().find("12 Tem  3 Fatores") != std::string::npos &&
                   e2e::is_key_wait_mode(shell.settings());
        })) << shell.screen();
        ::kill(program, SIGTSTP);  // Ctrl+Z is a key here
    }
    ASSERT_TRUE(e2e::shell_says(shell, "Stopped")) << shell.screen();

    // The answer is split in the command, so that its echo is not one.
    shell.type("stty -ixon intr ^X; echo CHAN''GED\r");
    ASSERT_TRUE(e2e::shell_says(shell, "CHANGED")) << shell.screen();
    ASSERT_TRUE(shell.wait_until([&] { return shell.line(shell.cursor_row()) == e2e::shell_line(); }))
        << shell.screen();
    const struct termios changed = shell.settings();
    ASSERT_EQ(changed.c_cc[VINTR], ctrl_x);
    ASSERT_EQ(changed.c_iflag & IXON, 0u);

    shell.type("fg\r");
    if (editing) {
        ASSERT_TRUE(shell.wait_until([&] {
            return shell.line(shell.cursor_row()) == typing_prompt + "12" &&
                   e2e::is_prompt_mode(shell.settings(), changed);
        })) << shell.screen();
        expect_changed_from_the_new_settings(shell.settings(), "editing after fg");
        shell.type("3\r");
        ASSERT_TRUE(shell.wait_until([&] {
            return shell.screen().find("123 Tem  2 Fatores") != std::string::npos &&
                   e2e::is_key_wait_mode(shell.settings(), changed);
        })) << shell.screen();
        expect_changed_from_the_new_settings(shell.settings(), "key wait after the edited line");
    } else {
        ASSERT_TRUE(shell.wait_until([&] {
            return PtyTerminal::state_of(program) != 'T' && PtyTerminal::waiting_for_input(program) &&
                   e2e::is_key_wait_mode(shell.settings(), changed);
        })) << shell.screen();
        expect_changed_from_the_new_settings(shell.settings(), "key wait after fg");
    }
    shell.type("x");
    ASSERT_TRUE(shell.wait_until([&] { return e2e::at_prompt(shell, changed); })) << shell.screen();
    expect_changed_from_the_new_settings(shell.settings(), "editing the next line");
    shell.type("0\r");
    ASSERT_TRUE(shell.wait_until([&] { return shell.line(5) == e2e::shell_line(); })) << shell.screen();
    EXPECT_EQ(differences(changed, shell.settings()), "") << "the settings after the end";
}

// A fault after such a stop gives back the settings found after fg too, not
// the ones found at the start. The job is a script that notes the settings
// the program left, before the shell puts back its own copy.
TEST(FaultAfterSettingsChangedWhileStopped, GivesBackTheSettingsFoundAfterFg) {
    const scratch::Folder folder("fatores-fault");
    PtyTerminal shell(e2e::interactive_shell(false));
    ASSERT_TRUE(e2e::set_up_shell(shell)) << shell.screen();
    shell.type("/bin/sh -c '" + std::string(FATORES_BINARY) + "; stty -g > " + folder.file("after") + "'\r");
    ASSERT_TRUE(shell.wait_until([&] {
        return shell.screen().find(request) != std::string::npos && e2e::is_prompt_mode(shell.settings());
    })) << shell.screen();
    const pid_t script = e2e::only_child_of(shell.pid());
    ASSERT_GT(script, 0);
    const pid_t program = e2e::only_child_of(script);
    ASSERT_GT(program, 0);
    shell.type("12\r");
    ASSERT_TRUE(shell.wait_until([&] { return e2e::is_key_wait_mode(shell.settings()); })) << shell.screen();
    ::kill(-script, SIGTSTP);  // Ctrl+Z is a key here
    ASSERT_TRUE(e2e::shell_says(shell, "Stopped")) << shell.screen();
    // The shell reports the script's stop, which may come before the
    // program's own: until the shell's prompt, keys may still meet the
    // program's settings.
    ASSERT_TRUE(shell.wait_until([&] { return shell.line(shell.cursor_row()) == e2e::shell_line(); }))
        << shell.screen();

    shell.type("stty -ixon intr ^X; stty -g > " + folder.file("changed") + "; echo CHAN''GED\r");
    ASSERT_TRUE(e2e::shell_says(shell, "CHANGED")) << shell.screen();
    const struct termios changed = shell.settings();
    ASSERT_EQ(changed.c_cc[VINTR], ctrl_x);

    shell.type("fg\r");
    ASSERT_TRUE(shell.wait_until([&] {
        return PtyTerminal::state_of(program) != 'T' && PtyTerminal::waiting_for_input(program) &&
               e2e::is_key_wait_mode(shell.settings(), changed);
    })) << shell.screen();
    ::kill(program, SIGSEGV);
    ASSERT_TRUE(shell.wait_until([&] { return !text_of(folder.file("after")).empty(); })) << shell.screen();
    EXPECT_EQ(text_of(folder.file("after")), text_of(folder.file("changed")));
}

// A fault that comes while the job is in the background leaves the
// settings to the shell: the program dies of it at once, without touching
// them (which would stop it by SIGTTOU instead).
TEST(FaultInTheBackground, EndsTheProgramAndLeavesTheShellsSettings) {
    PtyTerminal shell(e2e::interactive_shell(false));
    ASSERT_TRUE(e2e::set_up_shell(shell)) << shell.screen();
    const pid_t program = start_at_its_prompt(shell);
    ASSERT_GT(program, 0) << shell.screen();
    shell.type("12\r");
    ASSERT_TRUE(shell.wait_until([&] { return e2e::is_key_wait_mode(shell.settings()); })) << shell.screen();
    ::kill(program, SIGTSTP);  // Ctrl+Z is a key here
    ASSERT_TRUE(e2e::shell_says(shell, "Stopped")) << shell.screen();
    ASSERT_TRUE(shell.wait_until([&] { return shell.line(shell.cursor_row()) == e2e::shell_line(); }))
        << shell.screen();
    const struct termios shells = shell.settings();

    ::kill(program, SIGSEGV);  // taken when the job goes on
    shell.type("bg\r");
    ASSERT_TRUE(e2e::shell_says(shell, "Segmentation fault")) << shell.screen() << PtyTerminal::describe(program);
    EXPECT_EQ(differences(shells, shell.settings()), "") << "the shell's settings";
}

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Stops, SettingsChangedWhileStopped,
                         ::testing::ValuesIn(FATORES_LINE_EDITING
                                                 ? std::vector<Row>{{"during_the_key_wait", false},
                                                                    {"while_editing", true}}
                                                 : std::vector<Row>{{"during_the_key_wait", false}}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
