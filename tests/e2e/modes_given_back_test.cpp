// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's private modes while a line is edited: whatever the line
// editor switches on (bracketed paste, the keypad's and cursor keys'
// application codes, the meta key) is switched off wherever the terminal is
// given back (a death by a signal, a stop, the end) and on again when the
// program takes it back. Left on, Up would send ESC O A to the next program.

#include <csignal>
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

namespace {

using e2e::PtyTerminal;

using transcript::request;
using transcript::typing_prompt;

// xterm's meta mode (CSI ? 1034), which the emulator does not follow: the
// last setting of it written tells whether it is on. Readline switches it on
// only where its version does (8.1 and 8.2 never do); wherever it is on, it
// is given back.
bool meta_key_on(PtyTerminal& terminal) { return terminal.private_modes().written_mode(1034); }

// The modes the line editor switches on here, as the terminal's private
// modes tell them: what the cursor keys, the keypad and a paste send.
struct EditorModes {
    bool application_cursor_keys = false;  // Up sends ESC O A, not ESC [ A
    bool application_keypad = false;       // keypad 0 sends ESC O p, not 0
    bool bracketed_paste = false;          // a paste is framed by ESC [ 200 ~
    friend bool operator==(const EditorModes&, const EditorModes&) = default;
    friend std::ostream& operator<<(std::ostream& os, const EditorModes& modes) {
        return os << "{cursor keys " << (modes.application_cursor_keys ? "application" : "normal") << ", keypad "
                  << (modes.application_keypad ? "application" : "numeric") << ", bracketed paste "
                  << (modes.bracketed_paste ? "on" : "off") << "}";
    }
};

EditorModes editor_modes(PtyTerminal& terminal) {
    const e2e::PrivateModes now = terminal.private_modes();
    return {now.application_cursor_keys, now.application_keypad, now.bracketed_paste};
}

const EditorModes all_on{true, true, true};
const EditorModes all_off{};

// A user's inputrc that asks for the keypad's application codes, read by
// the program started through `command()` on an xterm.
class UserKeypad {
public:
    UserKeypad() { std::ofstream(inputrc()) << "set enable-keypad on\n"; }

    std::string inputrc() const { return folder_.file("inputrc"); }
    std::vector<std::string> command() const {
        return {"/usr/bin/env", "TERM=xterm", "INPUTRC=" + inputrc(), FATORES_BINARY};
    }

private:
    scratch::Folder folder_{"fatores-modes"};
};

// Waits until the program edits a line with every mode on, and types 12.
void edit_12_with_modes_on(PtyTerminal& terminal, int prompt_row) {
    ASSERT_TRUE(terminal.wait_until([&] {
        return e2e::at_prompt(terminal, prompt_row) && editor_modes(terminal) == all_on;
    })) << editor_modes(terminal)
        << "\n"
        << terminal.screen();
    terminal.type("12");
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.line(prompt_row) == typing_prompt + "12"; }))
        << terminal.screen();
}

// ---- Deaths while editing -----------------------------------------------------

struct DeathRow {
    const char* name;
    int signal;
    bool typed;  // Ctrl+C typed at the keyboard, else sent with kill()
    friend void PrintTo(const DeathRow& row, std::ostream* os) { *os << row.name; }
};

class DeathWhileEditing : public ::testing::TestWithParam<DeathRow> {};

TEST_P(DeathWhileEditing, SwitchesEveryModeOff) {
    const UserKeypad keypad;
    PtyTerminal terminal(keypad.command());
    edit_12_with_modes_on(terminal, 4);

    if (GetParam().typed) {
        terminal.type("\x03");
    } else {
        ::kill(terminal.pid(), GetParam().signal);
    }
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << status << "\n" << terminal.screen();
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);
    EXPECT_EQ(editor_modes(terminal), all_off);
    EXPECT_FALSE(meta_key_on(terminal)) << "the meta key left on";
    EXPECT_EQ(terminal.stty(), terminal.stty_at_start());
}

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Deaths, DeathWhileEditing,
                         ::testing::Values(DeathRow{"SIGTERM", SIGTERM, false}, DeathRow{"SIGHUP", SIGHUP, false},
                                           DeathRow{"SIGQUIT", SIGQUIT, false}, DeathRow{"CtrlC", SIGINT, true}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- Ends ---------------------------------------------------------------------

struct EndRow {
    const char* name;
    const char* keys;  // typed at the first prompt
    friend void PrintTo(const EndRow& row, std::ostream* os) { *os << row.name; }
};

class EndAtThePrompt : public ::testing::TestWithParam<EndRow> {};

TEST_P(EndAtThePrompt, SwitchesEveryModeOff) {
    const UserKeypad keypad;
    PtyTerminal terminal(keypad.command());
    ASSERT_TRUE(terminal.wait_until([&] { return editor_modes(terminal) == all_on; })) << editor_modes(terminal) << "\n"
                                                                                       << terminal.screen();
    terminal.type(GetParam().keys);
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << terminal.screen();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(editor_modes(terminal), all_off);
    EXPECT_FALSE(meta_key_on(terminal)) << "the meta key left on";
    EXPECT_EQ(terminal.stty(), terminal.stty_at_start());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ends, EndAtThePrompt,
                         ::testing::Values(EndRow{"zero", "0\r"}, EndRow{"CtrlD", "\x04"}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- A stop and fg in a job-control shell ---------------------------------------

TEST(StopWhileEditing, SwitchesEveryModeOffWhileStoppedAndOnAgainAfterFg) {
    const UserKeypad keypad;
    // The shell edits no lines of its own, so the modes are the program's.
    PtyTerminal shell(e2e::interactive_shell(false));
    ASSERT_TRUE(e2e::set_up_shell(shell)) << shell.screen();
    std::string command;
    for (const std::string& word : keypad.command()) command += word + " ";
    shell.type(command + "\r");
    // The command may take more than one line: the prompt's row is where
    // the request is.
    int row = 0;
    ASSERT_TRUE(shell.wait_until([&] { return (row = e2e::row_starting_with(shell, request)) > 0; })) << shell.screen();
    edit_12_with_modes_on(shell, row);

    shell.type("\x1a");  // Ctrl+Z
    // The shell writes its lines once the program has stopped: what the
    // program wrote before stopping is on screen before them.
    ASSERT_TRUE(shell.wait_until([&] {
        return shell.screen().find("Stopped") != std::string::npos &&
               shell.line(shell.cursor_row()) == e2e::shell_line();
    })) << shell.screen();
    EXPECT_EQ(editor_modes(shell), all_off);
    EXPECT_FALSE(meta_key_on(shell)) << "the meta key left on while stopped";

    shell.type("fg\r");
    ASSERT_TRUE(shell.wait_until([&] {
        return shell.line(shell.cursor_row()) == typing_prompt + "12" && e2e::is_prompt_mode(shell.settings());
    })) << shell.screen();
    EXPECT_EQ(editor_modes(shell), all_on);

    e2e::complete_123_and_end(shell);
    EXPECT_EQ(editor_modes(shell), all_off);
    EXPECT_FALSE(meta_key_on(shell)) << "the meta key left on at the end";
}

}  // namespace
