// SPDX-License-Identifier: GPL-3.0-or-later
// A continue that comes while the program stops itself, after it gave the
// terminal back and before the stop takes effect (a shell that reported the
// stop of another process of the job, such as the script that started the
// program, and was told `fg` at once; a kill -TSTP and -CONT in quick
// succession): it ends the stop, and the program goes on editing in its own
// mode instead of staying stopped with nobody left to continue it. So too
// after an earlier stop and continue, which must leave the stop held back
// as the first one was.

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>

#include <gtest/gtest.h>

#include "dialogue_screen.h"
#include "pty_terminal.h"
#include "temporary_folder.h"
#include "transcript.h"

namespace {

using e2e::PtyTerminal;

using transcript::typing_prompt;

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void make(const std::string& path) {
    const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (made >= 0) ::close(made);
}

struct StopRow {
    const char* name;
    bool earlier_stop;  // stopped and continued once before, the gate open
    friend void PrintTo(const StopRow& row, std::ostream* os) { *os << row.name; }
};

class ContinueWhileStopping : public ::testing::TestWithParam<StopRow> {};

TEST_P(ContinueWhileStopping, EndsTheStopAndEditingGoesOn) {
    const scratch::Folder folder("fatores-gate");
    const std::string gate = folder.file("gate");
    e2e::PtyOptions options;
    options.foreground_job = true;  // stops take effect, and nobody reports them
    // A program built with AddressSanitizer takes a library loaded before
    // its runtime when told so.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options =
        "ASAN_OPTIONS=" + (asan != nullptr ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0";
    PtyTerminal terminal({"/usr/bin/env", std::string("LD_PRELOAD=") + STOP_GATE_PRELOAD, "FATORES_STOP_GATE=" + gate,
                          asan_options, FATORES_BINARY},
                         options);
    ASSERT_TRUE(terminal.wait_until([&] {
        return e2e::at_prompt(terminal) && PtyTerminal::waiting_for_input(terminal.pid());
    })) << terminal.screen();
    terminal.type("12");
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.line(4) == typing_prompt + "12"; })) << terminal.screen();
    const pid_t program = terminal.pid();

    if (GetParam().earlier_stop) {
        make(gate);
        ::kill(program, SIGTSTP);
        ASSERT_TRUE(terminal.wait_until([&] { return PtyTerminal::state_of(program) == 'T'; }))
            << PtyTerminal::describe(program);
        ::kill(program, SIGCONT);
        ASSERT_TRUE(terminal.wait_until([&] {
            return PtyTerminal::state_of(program) == 'S' && PtyTerminal::waiting_for_input(program) &&
                   e2e::is_prompt_mode(terminal.settings());
        })) << PtyTerminal::describe(program);
        ::unlink(gate.c_str());
        ::unlink((gate + ".reached").c_str());
    }
    ::kill(program, SIGTSTP);
    ASSERT_TRUE(terminal.wait_until([&] { return exists(gate + ".reached"); })) << PtyTerminal::describe(program);
    EXPECT_TRUE(e2e::is_line_mode_with_echo(terminal.settings())) << "the terminal given back for the stop";
    ::kill(program, SIGCONT);
    make(gate);

    ASSERT_TRUE(terminal.wait_until([&] {
        return PtyTerminal::state_of(program) == 'S' && PtyTerminal::waiting_for_input(program) &&
               e2e::is_prompt_mode(terminal.settings());
    })) << PtyTerminal::describe(program);
    terminal.type("3\r");
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.screen().find("123 Tem  2 Fatores") != std::string::npos; }))
        << PtyTerminal::describe(program) << "\n"
        << terminal.screen();
    terminal.type("x");
    ASSERT_TRUE(terminal.wait_until([&] { return e2e::is_prompt_mode(terminal.settings()); })) << terminal.screen();
    terminal.type("0\r");
    const int status = terminal.wait_for_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(terminal.stty(), terminal.stty_at_start());
}

INSTANTIATE_TEST_SUITE_P(Stops, ContinueWhileStopping,
                         ::testing::Values(StopRow{"first_stop", false}, StopRow{"after_an_earlier_stop", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
