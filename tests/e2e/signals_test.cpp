// SPDX-License-Identifier: GPL-3.0-or-later
// Signals and hang-ups during a key wait, and fatal signals and stops while
// a line is edited, in a real pseudo-terminal: the terminal is always given
// back in the mode it was found, and the program ends, stops or goes on as a
// Unix program should.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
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
using e2e::Where;
using e2e::WhereRow;

struct FatalSignal {
    const char* name;
    int number;
    friend void PrintTo(const FatalSignal& s, std::ostream* os) { *os << s.name; }
};

// A fatal signal and where it lands: in the key wait after 12, or while a
// 12 is being edited.
struct FatalSignalWhere {
    const char* name;
    int number;
    bool while_editing;
    friend void PrintTo(const FatalSignalWhere& row, std::ostream* os) { *os << row.name; }
};

class FatalSignalWhileWaiting : public ::testing::TestWithParam<FatalSignalWhere> {};

TEST_P(FatalSignalWhileWaiting, RestoresTheTerminalAndDiesOfThatSignal) {
    PtyTerminal terminal(FATORES_BINARY);
    ASSERT_TRUE(e2e::wait_for_prompt(terminal)) << terminal.screen();
    if (GetParam().while_editing) {
        terminal.type("12");
        ASSERT_TRUE(terminal.wait_until([&] { return terminal.line(4) == transcript::typing_prompt + "12"; }))
            << terminal.screen();
    } else {
        terminal.type("12\r");
        ASSERT_TRUE(e2e::wait_for_summary(terminal, summary_of_12)) << terminal.screen();
    }

    ::kill(terminal.pid(), GetParam().number);
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << terminal.screen();
    EXPECT_EQ(WTERMSIG(status), GetParam().number);
    EXPECT_EQ(terminal.differences_from_start(), "") << "the terminal as found";
}

// Every fatal signal during the key wait; while editing, the ones not typed
// as keys (Ctrl+C typed into the line is a test of its own).
std::vector<FatalSignalWhere> fatal_signal_rows() {
    std::vector<FatalSignalWhere> rows{{"SIGTERM_during_the_key_wait", SIGTERM, false},
                                       {"SIGHUP_during_the_key_wait", SIGHUP, false},
                                       {"SIGINT_during_the_key_wait", SIGINT, false},
                                       {"SIGQUIT_during_the_key_wait", SIGQUIT, false}};
    if (FATORES_LINE_EDITING) {
        rows.insert(rows.end(), {{"SIGTERM_while_editing", SIGTERM, true},
                                 {"SIGHUP_while_editing", SIGHUP, true},
                                 {"SIGQUIT_while_editing", SIGQUIT, true}});
    }
    return rows;
}

class FatalSignalDuringADecomposition : public ::testing::TestWithParam<FatalSignal> {};

TEST_P(FatalSignalDuringADecomposition, LeavesTheTerminalAsFound) {
    // The signal is sent once the heading is written, while the largest
    // number is decomposed or, on a fast machine, in the wait after it: the
    // terminal must be as found wherever it lands.
    PtyTerminal terminal(FATORES_BINARY);
    ASSERT_TRUE(e2e::wait_for_prompt(terminal)) << terminal.screen();
    terminal.type("2147483647\r");
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.line(6).starts_with("Decompondo"); })) << terminal.screen();
    if (GetParam().number == SIGINT) {
        terminal.type("\x03");  // Ctrl+C, as typed
    } else {
        ::kill(terminal.pid(), GetParam().number);
    }
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam().number);
    EXPECT_EQ(terminal.differences_from_start(), "");
}

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Signals, FatalSignalWhileWaiting, ::testing::ValuesIn(fatal_signal_rows()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Signals, FatalSignalDuringADecomposition,
                         ::testing::Values(FatalSignal{"SIGTERM", SIGTERM}, FatalSignal{"SIGHUP", SIGHUP},
                                           FatalSignal{"ctrl_c_SIGINT", SIGINT}, FatalSignal{"SIGQUIT", SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Every signal whose default action ends the process, as kill sends it,
// wherever it lands: the program dies of that signal, and the terminal has
// the settings and private modes it was found with. Also the signals a
// fault raises, sent here from outside, and the real-time ones.
struct EverySignalRow {
    std::string name;
    int number;
    Where where;
    friend void PrintTo(const EverySignalRow& row, std::ostream* os) { *os << row.name; }
};

std::vector<EverySignalRow> every_fatal_signal_rows() {
    struct Named {
        const char* name;
        int number;
    };
    std::vector<Named> signals = {
        {"SIGHUP", SIGHUP},       {"SIGINT", SIGINT},     {"SIGQUIT", SIGQUIT},   {"SIGILL", SIGILL},
        {"SIGTRAP", SIGTRAP},     {"SIGABRT", SIGABRT},   {"SIGBUS", SIGBUS},     {"SIGFPE", SIGFPE},
        {"SIGUSR1", SIGUSR1},     {"SIGSEGV", SIGSEGV},   {"SIGUSR2", SIGUSR2},   {"SIGPIPE", SIGPIPE},
        {"SIGALRM", SIGALRM},     {"SIGTERM", SIGTERM},   {"SIGXCPU", SIGXCPU},   {"SIGXFSZ", SIGXFSZ},
        {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},   {"SIGIO", SIGIO},       {"SIGPWR", SIGPWR},
        {"SIGSYS", SIGSYS},       {"SIGRTMIN", SIGRTMIN}, {"SIGRTMAX", SIGRTMAX},
    };
#ifdef SIGSTKFLT  // not on every architecture
    signals.push_back({"SIGSTKFLT", SIGSTKFLT});
#endif
    std::vector<std::pair<const char*, Where>> places = {{"at_the_key_wait", Where::key_wait},
                                                         {"during_a_decomposition", Where::decomposition}};
    if (FATORES_LINE_EDITING) places.emplace_back("at_the_prompt", Where::editing);
    std::vector<EverySignalRow> rows;
    for (const auto& [place, where] : places) {
        for (const Named& signal : signals)
            rows.push_back({std::string(signal.name) + "_" + place, signal.number, where});
    }
    return rows;
}

class EveryFatalSignal : public ::testing::TestWithParam<EverySignalRow> {};

TEST_P(EveryFatalSignal, GivesTheTerminalBackAndEndsTheProgramByIt) {
    PtyTerminal terminal(FATORES_BINARY);
    ASSERT_TRUE(e2e::wait_for_prompt(terminal)) << terminal.screen();
    switch (GetParam().where) {
    case Where::editing:
        terminal.type("12");
        ASSERT_TRUE(terminal.wait_until([&] { return terminal.line(4) == transcript::typing_prompt + "12"; }))
            << terminal.screen();
        break;
    case Where::key_wait:
        terminal.type("12\r");
        ASSERT_TRUE(e2e::wait_for_summary(terminal, summary_of_12)) << terminal.screen();
        break;
    case Where::decomposition:
        // Landing while the largest number is decomposed or, on a fast
        // machine, in the key wait after it.
        terminal.type("2147483647\r");
        ASSERT_TRUE(terminal.wait_until([&] { return terminal.line(6).starts_with("Decompondo"); }))
            << terminal.screen();
        break;
    }
    ::kill(terminal.pid(), GetParam().number);
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << terminal.screen();
    EXPECT_EQ(WTERMSIG(status), GetParam().number);
    EXPECT_EQ(terminal.differences_from_start(), "") << "the terminal as found";
}

INSTANTIATE_TEST_SUITE_P(Signals, EveryFatalSignal, ::testing::ValuesIn(every_fatal_signal_rows()),
                         [](const auto& info) { return info.param.name; });

// A fault in the program itself (a write through a null pointer, an abort,
// and on x86 a bad instruction, a breakpoint, a division by zero) at the
// key wait and at the prompt: the processor raises its signal where the
// fault is, where no mask holds it back, and the terminal must be given
// back from the handler before the program dies of it.
struct FaultRow {
    std::string name;
    const char* fault;  // as the preload names it
    int number;
    Where where;
    friend void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }
};

std::vector<FaultRow> fault_rows() {
    struct Kind {
        const char* fault;
        int number;
    };
    std::vector<Kind> kinds = {{"segv", SIGSEGV}, {"abort", SIGABRT}};
#if defined(__x86_64__) || defined(__i386__)
    kinds.insert(kinds.end(), {{"ill", SIGILL}, {"trap", SIGTRAP}, {"fpe", SIGFPE}});
#endif
    std::vector<std::pair<const char*, Where>> places = {{"at_the_key_wait", Where::key_wait}};
    if (FATORES_LINE_EDITING) places.emplace_back("at_the_prompt", Where::editing);
    std::vector<FaultRow> rows;
    for (const auto& [place, where] : places) {
        for (const Kind& kind : kinds)
            rows.push_back({std::string(kind.fault) + "_" + place, kind.fault, kind.number, where});
    }
    return rows;
}

// The ASAN_OPTIONS under which a program built with AddressSanitizer takes
// a library loaded before its runtime.
std::string asan_options_for_a_preload() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return "ASAN_OPTIONS=" + (asan != nullptr ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0";
}

class FaultInTheProgram : public ::testing::TestWithParam<FaultRow> {};

TEST_P(FaultInTheProgram, GivesTheTerminalBackAndEndsTheProgramByItsSignal) {
    const scratch::Folder folder("fatores-fault");
    const std::string armed = folder.file("armed");
    const std::string asan_options = asan_options_for_a_preload();
    PtyTerminal terminal({"/usr/bin/env", std::string("LD_PRELOAD=") + STOP_GATE_PRELOAD,
                          "FATORES_FAULT_ARMED=" + armed, std::string("FATORES_FAULT=") + GetParam().fault,
                          asan_options, FATORES_BINARY});
    ASSERT_TRUE(e2e::wait_for_prompt(terminal)) << terminal.screen();
    if (GetParam().where == Where::editing) {
        terminal.type("12");
        ASSERT_TRUE(terminal.wait_until([&] { return terminal.line(4) == transcript::typing_prompt + "12"; }))
            << terminal.screen();
    } else {
        terminal.type("12\r");
        ASSERT_TRUE(e2e::wait_for_summary(terminal, summary_of_12)) << terminal.screen();
    }
    const int made = ::open(armed.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(made, 0);
    ::close(made);
    terminal.type("3");  // its read makes the fault
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << terminal.screen();
    EXPECT_EQ(WTERMSIG(status), GetParam().number);
    EXPECT_EQ(terminal.differences_from_start(), "") << "the terminal as found";
}

INSTANTIATE_TEST_SUITE_P(Signals, FaultInTheProgram, ::testing::ValuesIn(fault_rows()),
                         [](const auto& info) { return info.param.name; });

// A fault just as the terminal's mode is set, the key wait's raw input or
// the line editor's, before anything else happens in it: the terminal is
// given back as it was found all the same.
struct FaultAtModeRow {
    const char* name;
    const char* mode;  // as the preload names it
    friend void PrintTo(const FaultAtModeRow& row, std::ostream* os) { *os << row.name; }
};

class FaultAsTheModeIsSet : public ::testing::TestWithParam<FaultAtModeRow> {};

TEST_P(FaultAsTheModeIsSet, GivesTheTerminalBackAsFound) {
    const std::string asan_options = asan_options_for_a_preload();
    PtyTerminal terminal({"/usr/bin/env", std::string("LD_PRELOAD=") + STOP_GATE_PRELOAD,
                          std::string("FATORES_FAULT_AT_MODE=") + GetParam().mode, "FATORES_FAULT=segv", asan_options,
                          FATORES_BINARY});
    if (std::strcmp(GetParam().mode, "key_wait") == 0) {
        ASSERT_TRUE(e2e::wait_for_prompt(terminal)) << terminal.screen();
        terminal.type("12\r");
    }
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << terminal.screen();
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(terminal.differences_from_start(), "") << "the terminal as found";
}

std::vector<FaultAtModeRow> fault_at_mode_rows() {
    std::vector<FaultAtModeRow> rows = {{"key_wait", "key_wait"}};
    if (FATORES_LINE_EDITING) rows.push_back({"line_editor", "line_editor"});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Signals, FaultAsTheModeIsSet, ::testing::ValuesIn(fault_at_mode_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

#if FATORES_LINE_EDITING
// With the output stopped by Ctrl+S at the prompt (the line editor keeps
// flow control on), a kill still ends the program at once, the terminal
// given back: idle at the prompt, with the echo of a key held back, and
// with a stop sent from elsewhere first, whose giving back of the terminal
// waits on the stopped output when the kill comes.
// Without the line editor the program has nothing to give back there, and
// the output stays stopped, as the user left it.
struct StoppedOutputRow {
    const char* name;
    const char* typed_after_the_stop;
    int sent_before_the_kill;  // a signal the program takes first, or 0
    friend void PrintTo(const StoppedOutputRow& row, std::ostream* os) { *os << row.name; }
};

class StoppedOutput : public ::testing::TestWithParam<StoppedOutputRow> {};

TEST_P(StoppedOutput, AKillStillEndsTheProgram) {
    PtyTerminal terminal(FATORES_BINARY);
    ASSERT_TRUE(e2e::wait_for_prompt(terminal)) << terminal.screen();
    terminal.type("12");
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.line(4) == transcript::typing_prompt + "12"; }))
        << terminal.screen();
    terminal.type("\x13");  // Ctrl+S
    terminal.type(GetParam().typed_after_the_stop);
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.unread_input() == 0; })) << terminal.screen();
    if (const int first = GetParam().sent_before_the_kill; first != 0) {
        ::kill(terminal.pid(), first);
        ASSERT_TRUE(terminal.wait_until([&] { return PtyTerminal::handled(terminal.pid(), first); }))
            << PtyTerminal::describe(terminal.pid());
    }
    ::kill(terminal.pid(), SIGTERM);
    // The settings are read first, without a write to the terminal: a
    // program that died with its output stopped would leave the harness's
    // writes held.
    ASSERT_TRUE(terminal.wait_until([&] {
        const char state = PtyTerminal::state_of(terminal.pid());
        return state == 'Z' || state == '?';  // ended, or reaped already
    })) << PtyTerminal::describe(terminal.pid());
    ASSERT_EQ(terminal.stty(), terminal.stty_at_start()) << "the settings as found";
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << PtyTerminal::describe(terminal.pid());
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(terminal.differences_from_start(), "") << "the terminal as found";
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedOutput,
                         ::testing::Values(StoppedOutputRow{"idle", "", 0}, StoppedOutputRow{"echo_held_back", "3", 0},
                                           StoppedOutputRow{"while_a_stop_gives_back", "", SIGTSTP}),
                         [](const auto& info) { return std::string(info.param.name); });

// After vi's Escape the line editor looks for the rest of a key sequence
// for keyseq-timeout, here longer than the harness waits. It looks at the
// program's one wait, where a kill acts at once, not in a select() of its
// own with the signals held.
TEST(KillAfterViEscape, ActsAtOnceWhileTheRestOfAKeyIsAwaited) {
    const scratch::Folder folder("fatores-vi");
    const std::string inputrc = folder.file("inputrc");
    std::ofstream(inputrc) << "set editing-mode vi\nset keyseq-timeout 600000\n";
    PtyTerminal terminal({"/usr/bin/env", "INPUTRC=" + inputrc, FATORES_BINARY});
    ASSERT_TRUE(e2e::wait_for_prompt(terminal)) << terminal.screen();
    terminal.type("12\x1b");
    // One reading is judged: the process may run for a moment between two.
    long call = -1;
    ASSERT_TRUE(terminal.wait_until([&] {
        call = PtyTerminal::blocked_in(terminal.pid());
        return terminal.unread_input() == 0 && call >= 0 && PtyTerminal::state_of(terminal.pid()) == 'S';
    })) << terminal.screen();
    EXPECT_EQ(call, SYS_ppoll) << PtyTerminal::describe(terminal.pid());
    ::kill(terminal.pid(), SIGTERM);
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << PtyTerminal::describe(terminal.pid());
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(terminal.differences_from_start(), "") << "the terminal as found";
}
#endif

using e2e::interactive_shell;
using e2e::only_child_of;
using e2e::shell_says;

#if FATORES_LINE_EDITING
// A fatal signal while a line that wraps onto a second row is edited with
// the cursor on its first row, in a shell, while the editor awaits a key or
// deals with one: the shell's next lines (its line feed after Ctrl+C, or its
// report of the signal) come after the whole line, which stays as typed, and
// its prompt stands on a row of its own below.
struct DeathOnAWrappedLine {
    const char* name;
    int number;
    bool typed;          // Ctrl+C typed at the keyboard, else sent with kill()
    const char* report;  // what bash writes after the line, before its line feed
    bool amid_keys;      // sent while keys are dealt with, not while one is awaited
    friend void PrintTo(const DeathOnAWrappedLine& row, std::ostream* os) { *os << row.name; }
};

class FatalSignalOnAWrappedLine : public ::testing::TestWithParam<DeathOnAWrappedLine> {};

TEST_P(FatalSignalOnAWrappedLine, LeavesTheLineWholeAndTheShellBelowIt) {
    const DeathOnAWrappedLine& row = GetParam();
    const std::string request = "Digite um numero inteiro";
    const std::string prompt = request + std::string(8, ' ');
    // 60 digits from column 33 of 80: 48 on the request's row, 12 below.
    std::string digits;
    for (int i = 0; i < 60; ++i) digits += static_cast<char>('0' + i % 10);
    const std::string first_row = prompt + digits.substr(0, 48);
    const std::string second_row = digits.substr(48);

    PtyTerminal shell(interactive_shell());
    shell.type("PS1='$ '; set -b\r");
    ASSERT_TRUE(shell_says(shell, "$ ")) << shell.screen();
    const struct termios found = shell.settings();
    const e2e::PrivateModes modes_found = shell.private_modes();
    shell.type(std::string(FATORES_BINARY) + "\r");
    int line_row = 0;
    ASSERT_TRUE(shell.wait_until([&] {
        line_row = e2e::row_starting_with(shell, request);
        return line_row > 0 && e2e::is_prompt_mode(shell.settings(), found);
    })) << shell.screen();
    const pid_t program = only_child_of(shell.pid());
    ASSERT_GT(program, 0);
    shell.type(digits + "\x1b[H");  // the digits, then Home
    // Drawn, and the editor waiting for the next key.
    ASSERT_TRUE(shell.wait_until([&] {
        return shell.line(line_row) == first_row && shell.line(line_row + 1) == second_row &&
               shell.cursor_row() == line_row && shell.cursor_column() == 33 &&
               PtyTerminal::blocked_in(program) == SYS_ppoll;
    })) << shell.screen();

    if (row.amid_keys) {
        // Right and Left again and again, as held keys send them, the cursor
        // on the first row all along: the signal comes once the editor has
        // begun on them, most likely while it deals with one.
        std::string keys;
        for (int i = 0; i < 2000; ++i) keys += "\x1b[C\x1b[D";
        const int typed = static_cast<int>(keys.size());
        shell.type(keys);
        ASSERT_TRUE(shell.wait_until([&] {
            const int unread = shell.unread_input();
            return unread >= 0 && unread < typed - 60;
        })) << PtyTerminal::describe(program);
    }
    if (row.typed) {
        shell.type("\x03");
    } else {
        ::kill(program, row.number);
    }
    ASSERT_TRUE(shell.wait_until([&] {
        return PtyTerminal::state_of(program) == '?' && shell.line(shell.cursor_row()) == "$";
    })) << shell.screen();
    EXPECT_EQ(shell.line(line_row), first_row) << shell.screen();
    EXPECT_TRUE(shell.line(line_row + 1).starts_with(second_row + row.report)) << shell.screen();
    EXPECT_EQ(shell.cursor_row(), line_row + 2) << shell.screen();
    shell.type("echo status=$?\r");
    ASSERT_TRUE(shell_says(shell, "status=" + std::to_string(128 + row.number))) << shell.screen();
    EXPECT_EQ(shell.differences_from(found, modes_found), "");
}

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Signals, FatalSignalOnAWrappedLine,
                         ::testing::Values(DeathOnAWrappedLine{"ctrl_c", SIGINT, true, "", false},
                                           DeathOnAWrappedLine{"SIGTERM", SIGTERM, false, "Terminated", false},
                                           DeathOnAWrappedLine{"SIGHUP", SIGHUP, false, "Hangup", false},
                                           DeathOnAWrappedLine{"SIGQUIT", SIGQUIT, false, "Quit", false},
                                           DeathOnAWrappedLine{"ctrl_c_amid_keys", SIGINT, true, "", true}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on
#endif

// Types 2147483647 and Enter at the program's prompt, and Ctrl+Z once the
// program has read the line, given the terminal its line mode back and
// started to decompose the number. A Ctrl+Z that comes only after the decomposition
// is the key that ends the wait, and the number is typed again; true once a
// stop landed (the shell says so).
bool stop_during_a_decomposition(PtyTerminal& shell, pid_t program) {
    const std::string number = "2147483647\r";
    for (int attempt = 0; attempt < 20; ++attempt) {
        const long long before = PtyTerminal::bytes_read(program);
        shell.type(number);
        // Looked at without rendering: the decomposition takes only some
        // tens of milliseconds.
        bool reading = true;
        for (int waited = 0; reading && waited < 300000; ++waited) {
            reading = PtyTerminal::bytes_read(program) < before + static_cast<long long>(number.size()) ||
                      !e2e::is_line_mode_with_echo(shell.settings());
            if (reading) ::usleep(100);
        }
        if (reading) return false;
        // Ctrl+Z makes the kernel throw away the output the harness has not
        // read yet (the terminal has no NOFLSH): the end of the line
        // editor's bracketed paste among it, which the screen would then
        // never see. What was written up to the decomposition is read first.
        if (!shell.wait_until([&] { return e2e::on_screen(shell, "Decompondo"); })) return false;
        shell.type("\x1a");  // Ctrl+Z
        bool stopped = false;
        const bool settled = shell.wait_until([&] {
            stopped = e2e::on_screen(shell, "Stopped");
            return stopped || (e2e::at_prompt(shell) && !e2e::on_screen(shell, "Decompondo"));
        });
        if (!settled || stopped) return stopped;
    }
    return false;
}

class StopOfAShellsJob : public ::testing::TestWithParam<WhereRow> {};

TEST_P(StopOfAShellsJob, RestoresTheTerminalWhileStoppedAndGoesOnWhereItWasAfterFg) {
    // A job of a shell that leaves the terminal in line mode while it reads
    // commands, so that its settings can be compared.
    const Where where = GetParam().where;
    const std::string& request = transcript::request;
    const std::string typed = transcript::typing_prompt + "12";
    PtyTerminal shell(interactive_shell());
    ASSERT_TRUE(e2e::set_up_shell(shell)) << shell.screen();
    const struct termios found = shell.settings();
    const e2e::PrivateModes modes_found = shell.private_modes();
    shell.type(std::string(FATORES_BINARY) + "\r");
    ASSERT_TRUE(shell_says(shell, request)) << shell.screen();
    ASSERT_TRUE(shell.wait_until([&] { return e2e::is_prompt_mode(shell.settings()); })) << shell.screen();
    pid_t program = -1;
    ASSERT_TRUE(shell.wait_until([&] { return (program = only_child_of(shell.pid())) > 0; }));
    if (where == Where::decomposition) {
        ASSERT_TRUE(stop_during_a_decomposition(shell, program)) << shell.screen();
    } else {
        if (where == Where::editing) {
            shell.type("12");
            ASSERT_TRUE(shell_says(shell, typed)) << shell.screen();
        } else {
            shell.type("12\r");
            ASSERT_TRUE(e2e::wait_for_summary(shell, summary_of_12)) << shell.screen();
        }
        ::kill(program, SIGTSTP);
        ASSERT_TRUE(shell_says(shell, "Stopped")) << shell.screen();
    }
    EXPECT_EQ(shell.differences_from(found, modes_found), "") << "as found while stopped\n" << shell.screen();

    shell.type("fg\r");
    if (where == Where::editing) {
        // The line is drawn again under the shell's lines, with what was typed.
        ASSERT_TRUE(shell.wait_until([&] {
            return shell.line(shell.cursor_row()) == typed && e2e::is_prompt_mode(shell.settings());
        })) << "the typed line again after fg\n"
            << shell.screen();
        e2e::complete_123_and_end(shell);
    } else {
        ASSERT_TRUE(shell.wait_until([&] { return e2e::is_key_wait_mode(shell.settings()); }))
            << "raw mode again after fg\n"
            << shell.screen();
        shell.type("x");
        // The clear, then the next prompt, waiting for a number in line mode.
        ASSERT_TRUE(shell.wait_until([&] { return e2e::at_prompt(shell) && shell.line(6).empty(); })) << shell.screen();
        if (where == Where::decomposition) {
            // The line typed at the next prompt is shown as typed.
            shell.type("12");
            ASSERT_TRUE(shell.wait_until([&] { return shell.line(4) == typed; })) << shell.screen();
            shell.type("\r");
            ASSERT_TRUE(shell.wait_until([&] {
                return shell.line(8) == "12 Tem  3 Fatores" && e2e::is_key_wait_mode(shell.settings());
            })) << shell.screen();
            shell.type("x");
            ASSERT_TRUE(e2e::wait_for_prompt(shell)) << shell.screen();
        }
        shell.type("0\r");
        ASSERT_TRUE(shell.wait_until([&] { return shell.line(5) == e2e::shell_line(); })) << shell.screen();
    }
    shell.type("echo status=$?\r");
    ASSERT_TRUE(shell_says(shell, "status=0")) << shell.screen();
    EXPECT_EQ(shell.differences_from(found, modes_found), "");
}

// The key wait, editing where the program edits its lines, and a
// decomposition.
std::vector<WhereRow> stop_rows() {
    std::vector<WhereRow> rows = e2e::where_rows();
    rows.push_back({"during_a_decomposition_shows_the_lines_typed_after_fg", Where::decomposition});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Stops, StopOfAShellsJob, ::testing::ValuesIn(stop_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HangUpDuringTheWait, EndsTheWaitAndNeverSpins) {
    // Started as by nohup, with numbers from a pipe: after the hang-up the
    // wait must end, and the program must then block on its input, not spin.
    e2e::PtyOptions options;
    options.input_from_pipe = true;
    options.output_to_null = true;
    options.hang_up_ignored = true;
    PtyTerminal terminal({FATORES_BINARY}, options);
    terminal.feed_input("12\n");
    // Its output goes to /dev/null: only the mode tells the key wait.
    ASSERT_TRUE(terminal.wait_until([&] { return e2e::is_key_wait_mode(terminal.settings()); })) << terminal.screen();

    terminal.hang_up();
    // A program blocked on a read uses no CPU; one that spins uses all of a
    // core. Measured over one second, with a wide margin between the two.
    const long ticks_before = terminal.cpu_ticks();
    ::usleep(1000 * 1000);
    const long ticks_after = terminal.cpu_ticks();
    ASSERT_GE(ticks_before, 0);
    EXPECT_LT(ticks_after - ticks_before, ::sysconf(_SC_CLK_TCK) / 2) << "CPU ticks in one second";
    EXPECT_FALSE(terminal.exited());

    terminal.feed_input("13\n");  // the next wait fails at once too
    terminal.close_input();
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(HangUpDuringTheWait, EndsTheProgramWhenTheTerminalWasItsInput) {
    e2e::PtyOptions options;
    options.hang_up_ignored = true;
    PtyTerminal terminal({FATORES_BINARY}, options);
    ASSERT_TRUE(e2e::wait_for_prompt(terminal)) << terminal.screen();
    terminal.type("12\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal, summary_of_12)) << terminal.screen();
    terminal.hang_up();
    const int status = terminal.wait_for_exit();
    // Its input ended; its transcript could not be written whole, which the
    // exit status tells.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(BackgroundJob, StopsForTheTerminalAndGoesOnAfterFg) {
    PtyTerminal shell(interactive_shell());
    ASSERT_TRUE(e2e::set_up_shell(shell)) << shell.screen();
    const struct termios found = shell.settings();
    const e2e::PrivateModes modes_found = shell.private_modes();
    shell.type(std::string("echo 12 | ") + FATORES_BINARY + " &\r");
    // The key wait needs the terminal: the job stops on SIGTTOU.
    ASSERT_TRUE(shell_says(shell, "Stopped")) << shell.screen();
    EXPECT_EQ(shell.differences_from(found, modes_found), "") << "the shell's terminal is left alone";

    shell.type("fg\r");
    ASSERT_TRUE(shell.wait_until([&] { return e2e::is_key_wait_mode(shell.settings()); })) << shell.screen();
    shell.type("x");
    // The wait ends, the screen is cleared, and the input's end ends the job.
    ASSERT_TRUE(shell.wait_until([&] {
        return shell.line(4).starts_with(transcript::request) && shell.line(4).ends_with(e2e::shell_line());
    })) << shell.screen();
    shell.type("echo status=$?\r");
    ASSERT_TRUE(shell_says(shell, "status=0")) << shell.screen();
    EXPECT_EQ(shell.differences_from(found, modes_found), "");
}

}  // namespace
