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

#include "pty_terminal.h"
#include "shell_job.h"

namespace {

using e2e::PtyTerminal;
using Modes = PtyTerminal::Modes;

const std::string request = "Digite um numero inteiro";
const std::string typing_prompt = request + std::string(8, ' ');

// xterm's meta mode, which the emulator does not follow: the last of these
// written tells whether it is on. Readline switches it on only where its
// version does (8.1 and 8.2 never do); wherever it is on, it is given back.
const std::string meta_on = "\x1b[?1034h", meta_off = "\x1b[?1034l";

bool meta_key_on(const PtyTerminal& terminal) {
    const size_t on = terminal.written().rfind(meta_on), off = terminal.written().rfind(meta_off);
    return on != std::string::npos && (off == std::string::npos || off < on);
}

const Modes all_on{true, true, true};
const Modes all_off{};

// A user's inputrc that asks for the keypad's application codes, read by
// the program started through `command()` on an xterm.
class UserKeypad {
public:
    UserKeypad() {
        char folder[] = "/tmp/fatores-modes-XXXXXX";
        if (::mkdtemp(folder) != nullptr) folder_ = folder;
        std::ofstream(inputrc()) << "set enable-keypad on\n";
    }
    ~UserKeypad() {
        ::unlink(inputrc().c_str());
        ::rmdir(folder_.c_str());
    }
    UserKeypad(const UserKeypad&) = delete;
    UserKeypad& operator=(const UserKeypad&) = delete;

    std::string inputrc() const { return folder_ + "/inputrc"; }
    std::vector<std::string> command() const {
        return {"/usr/bin/env", "TERM=xterm", "INPUTRC=" + inputrc(), FATORES_BINARY};
    }

private:
    std::string folder_;
};

// Waits until the program edits a line with every mode on, and types 12.
void edit_12_with_modes_on(PtyTerminal& terminal, int prompt_row) {
    ASSERT_TRUE(terminal.wait_until([&] {
        return terminal.line(prompt_row).starts_with(request) && e2e::is_prompt_mode(terminal.settings()) &&
               terminal.modes() == all_on;
    })) << terminal.modes()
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
    EXPECT_EQ(terminal.modes(), all_off);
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
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.modes() == all_on; })) << terminal.modes() << "\n"
                                                                                 << terminal.screen();
    terminal.type(GetParam().keys);
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << terminal.screen();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(terminal.modes(), all_off);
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
    shell.type("PS1='>''> '; set -b\r");
    ASSERT_TRUE(e2e::shell_says(shell, ">>")) << shell.screen();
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
        return shell.screen().find("Stopped") != std::string::npos && shell.line(shell.cursor_row()) == ">>";
    })) << shell.screen();
    EXPECT_EQ(shell.modes(), all_off);
    EXPECT_FALSE(meta_key_on(shell)) << "the meta key left on while stopped";

    shell.type("fg\r");
    ASSERT_TRUE(shell.wait_until([&] {
        return shell.line(shell.cursor_row()) == typing_prompt + "12" && e2e::is_prompt_mode(shell.settings());
    })) << shell.screen();
    EXPECT_EQ(shell.modes(), all_on);

    e2e::complete_123_and_end(shell);
    EXPECT_EQ(shell.modes(), all_off);
    EXPECT_FALSE(meta_key_on(shell)) << "the meta key left on at the end";
}

}  // namespace
