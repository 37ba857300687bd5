// SPDX-License-Identifier: GPL-3.0-or-later
// The built program in a real pseudo-terminal, its screen rendered by a
// terminal emulator: what a user sees, and the terminal it leaves behind.

#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pty_terminal.h"
#include "temporary_folder.h"
#include "transcript.h"

namespace {

using e2e::PtyTerminal;

const std::string& prompt_line = transcript::exit_hint;
// The request, its tab reaching column 33, where the typing is echoed.
const std::string& request_line = transcript::request;
constexpr int typing_column = 33;

class Terminal : public ::testing::Test {
protected:
    PtyTerminal terminal{FATORES_BINARY};

    // Waits for a prompt on a screen whose request stands on line 4, read in
    // the prompt's mode (what is typed before it would be echoed twice: by
    // the terminal's line mode, then by the line editor).
    void expect_prompt_waiting() {
        ASSERT_TRUE(terminal.wait_until([&] {
            return terminal.line(2) == prompt_line && terminal.line(4) == request_line && terminal.cursor_row() == 4 &&
                   terminal.cursor_column() == typing_column && terminal.line(8).empty() &&
                   e2e::is_prompt_mode(terminal.settings());
        })) << terminal.screen();
    }

    // Waits for the summary on line 8 and the key wait to have begun.
    void expect_summary(const std::string& summary) {
        ASSERT_TRUE(terminal.wait_until([&] {
            return terminal.line(8) == summary && e2e::is_key_wait_mode(terminal.settings());
        })) << terminal.screen();
    }

    void expect_clean_exit() {
        const int status = terminal.wait_for_exit();
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << terminal.screen();
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
};

TEST_F(Terminal, TwelveFillsTheEightLinesOfOneCycle) {
    expect_prompt_waiting();
    terminal.type("12\r");
    expect_summary("12 Tem  3 Fatores");

    EXPECT_EQ(terminal.line(1), "");
    EXPECT_EQ(terminal.line(2), prompt_line);
    EXPECT_EQ(terminal.line(3), "");
    EXPECT_EQ(terminal.line(4), request_line + std::string(typing_column - 1 - request_line.size(), ' ') + "12");
    EXPECT_EQ(terminal.line(5), "");
    EXPECT_EQ(terminal.line(6), "Decompondo o numero....  2  2  3");
    EXPECT_EQ(terminal.line(7), "");
    EXPECT_EQ(terminal.line(8), "12 Tem  3 Fatores");
    EXPECT_EQ(terminal.line(9), "");
    // The cursor waits right after the summary; no line feed follows it.
    EXPECT_EQ(terminal.cursor_row(), 8);
    EXPECT_EQ(terminal.cursor_column(), static_cast<int>(std::string("12 Tem  3 Fatores").size()) + 1);

    terminal.type("x");
    expect_prompt_waiting();
    EXPECT_EQ(terminal.line(1), "") << "the first line of a cleared screen stays empty";
    // The prompt is written before the line editor takes the terminal.
    EXPECT_TRUE(terminal.wait_until([&] { return e2e::is_prompt_mode(terminal.settings()); }))
        << "the prompt's mode is back after the wait";

    terminal.type("0\r");
    expect_clean_exit();
    EXPECT_EQ(terminal.differences_from_start(), "");
}

TEST_F(Terminal, PrimeGetsTheRemarkAndTheCursorAfterItsSpace) {
    expect_prompt_waiting();
    terminal.type("7\r");
    const std::string summary = "7 Tem  1 Fatores Logo, eh primo ";
    expect_summary("7 Tem  1 Fatores Logo, eh primo");
    EXPECT_EQ(terminal.line(6), "Decompondo o numero....  7");
    EXPECT_EQ(terminal.cursor_row(), 8);
    EXPECT_EQ(terminal.cursor_column(), static_cast<int>(summary.size()) + 1);
}

// Each row ends the first wait with a different key; the key must end the
// wait, be consumed whole, and leave the terminal in the prompt's mode, so
// that the 5 typed next is read as 5.
struct KeyRow {
    const char* name;
    const char* key;
    friend void PrintTo(const KeyRow& row, std::ostream* os) { *os << row.name; }
};

class KeysEndingTheWait : public Terminal, public ::testing::WithParamInterface<KeyRow> {};

TEST_P(KeysEndingTheWait, AreConsumedWholeAndNeverReachTheNextRead) {
    expect_prompt_waiting();
    terminal.type("12\r");
    expect_summary("12 Tem  3 Fatores");
    terminal.type(GetParam().key);
    expect_prompt_waiting();
    EXPECT_TRUE(terminal.wait_until([&] { return e2e::is_prompt_mode(terminal.settings()); }));
    terminal.type("5\r");
    expect_summary("5 Tem  1 Fatores Logo, eh primo");
    EXPECT_EQ(terminal.line(6), "Decompondo o numero....  5");
}

// The cases are laid out by hand, one row or a few related rows a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, KeysEndingTheWait,
                         ::testing::Values(KeyRow{"digit", "7"}, KeyRow{"enter", "\r"},
                                           KeyRow{"ctrl_c_is_a_key", "\x03"},
                                           KeyRow{"ctrl_z_is_a_key", "\x1a"},
                                           KeyRow{"ctrl_backslash_is_a_key", "\x1c"},
                                           KeyRow{"escape_alone", "\x1b"},
                                           KeyRow{"utf8_character", "\xc3\xa9"},
                                           KeyRow{"sequence_of_a_key_without_a_number_f13", "\x1b[25~"}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(Terminal, KeyWithTwoCodesEndsOneWaitAndTheNextResultWaitsForItsOwn) {
    expect_prompt_waiting();
    // Two numbers on one line: the second cycle needs no typing. Up ends the
    // first wait whole; its second code must not end the wait for 13.
    terminal.type("12 13\r");
    expect_summary("12 Tem  3 Fatores");
    terminal.type("\x1b[A");
    // 13 was read without typing, so no echoed Enter: its summary is line 7.
    ASSERT_TRUE(terminal.wait_until([&] {
        return terminal.line(7) == "13 Tem  1 Fatores Logo, eh primo" && e2e::is_key_wait_mode(terminal.settings());
    })) << terminal.screen();
    terminal.type("x");
    expect_prompt_waiting();
    terminal.type("0\r");
    expect_clean_exit();
    // Line 6 is empty on the last screen: no "Entrada invalida" from a leaked
    // "[A" before the zero.
    EXPECT_EQ(terminal.line(6), "");
}

// A terminal set to strip the eighth bit (stty istrip, for 7-bit lines) is
// still read whole in the key wait: the two bytes of an e with an acute
// accent end one wait, not two, and the settings found come back at the end.
TEST(TerminalFoundStrippingTheEighthBit, KeyWaitReadsEveryBitAndGivesTheSettingsBack) {
    struct termios found = e2e::new_terminal_settings();
    found.c_iflag |= ISTRIP;
    PtyTerminal terminal({"/bin/sh", "-c", std::string("stty istrip && exec ") + FATORES_BINARY});
    ASSERT_TRUE(terminal.wait_until([&] {
        return terminal.line(4) == request_line && e2e::is_prompt_mode(terminal.settings(), found);
    })) << terminal.screen();
    terminal.type("12 13\r");
    ASSERT_TRUE(terminal.wait_until([&] {
        return terminal.line(8) == "12 Tem  3 Fatores" && e2e::is_key_wait_mode(terminal.settings(), found);
    })) << terminal.screen()
        << e2e::settings_differences(e2e::key_wait_settings(found), terminal.settings());
    terminal.type("\xc3\xa9");
    ASSERT_TRUE(terminal.wait_until([&] {
        return terminal.line(7) == "13 Tem  1 Fatores Logo, eh primo" &&
               e2e::is_key_wait_mode(terminal.settings(), found);
    })) << terminal.screen();
    terminal.type("x");
    ASSERT_TRUE(terminal.wait_until([&] {
        return terminal.line(4) == request_line && e2e::is_prompt_mode(terminal.settings(), found);
    })) << terminal.screen();
    terminal.type("0\r");
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(e2e::settings_differences(found, terminal.settings()), "");
}

// A terminal of a single-byte encoding, as the user's locale says it is
// (ISO-8859-1, made for the test by localedef): an e with an acute accent is
// one byte, one key at once, and the key typed right after it is a key of
// its own that reaches the next read. Read as UTF-8, the accent's byte would
// begin a character and take the 5 with it.
TEST(TerminalInASingleByteEncoding, KeyAfterANonAsciiKeyReachesTheNextRead) {
    const scratch::Folder locales("fatores-locales");
    const std::string latin1 = "pt_BR.ISO-8859-1";
    const std::string make =
        "localedef --no-archive -c -i pt_BR -f ISO-8859-1 " + locales.file(latin1) + " 2>/dev/null";
    [[maybe_unused]] const int made = std::system(make.c_str());
    if (::access(locales.file(latin1 + "/LC_CTYPE").c_str(), F_OK) != 0)
        GTEST_SKIP() << "localedef could not make " << latin1 << " (its definition is in the package locales)";
    PtyTerminal terminal({"/usr/bin/env", "LOCPATH=" + locales.path(), "LC_ALL=" + latin1, FATORES_BINARY});
    ASSERT_TRUE(terminal.wait_until([&] {
        return terminal.line(4) == request_line && e2e::is_prompt_mode(terminal.settings());
    })) << terminal.screen();
    terminal.type("12\r");
    ASSERT_TRUE(terminal.wait_until([&] {
        return terminal.line(8) == "12 Tem  3 Fatores" && e2e::is_key_wait_mode(terminal.settings());
    })) << terminal.screen();
    terminal.type(
        "\xe9"
        "5");
    ASSERT_TRUE(terminal.wait_until([&] {
        return terminal.line(4).starts_with(request_line) && e2e::is_prompt_mode(terminal.settings());
    })) << terminal.screen();
    terminal.type("\r");
    ASSERT_TRUE(terminal.wait_until([&] {
        return terminal.line(8) == "5 Tem  1 Fatores Logo, eh primo" && e2e::is_key_wait_mode(terminal.settings());
    })) << terminal.screen();
    terminal.type("x");
    ASSERT_TRUE(terminal.wait_until([&] {
        return terminal.line(4) == request_line && e2e::is_prompt_mode(terminal.settings());
    })) << terminal.screen();
    terminal.type("0\r");
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Terminal, KeysTypedAheadAreSeenByTheWaitFirst) {
    expect_prompt_waiting();
    // The x is typed before the wait begins; it ends the wait, and only what
    // follows it reaches the next read.
    terminal.type("12\rx5\r");
#if FATORES_LINE_EDITING
    // The line editor echoes the 5 when it reads it, at the new prompt.
    const std::string typed_line = request_line + std::string(8, ' ') + "5";
    const int heading_line = 6;
#else
    // The terminal echoed the 5 when it was typed, before the clear, so the
    // new screen shows the cycle one line up.
    const std::string typed_line = request_line;
    const int heading_line = 5;
#endif
    ASSERT_TRUE(terminal.wait_until([&] {
        return terminal.line(4) == typed_line && terminal.line(heading_line) == "Decompondo o numero....  5" &&
               terminal.line(heading_line + 2) == "5 Tem  1 Fatores Logo, eh primo" &&
               e2e::is_key_wait_mode(terminal.settings());
    })) << terminal.screen();
    terminal.type("q");
    expect_prompt_waiting();
    terminal.type("0\r");
    expect_clean_exit();
}

TEST_F(Terminal, ZeroEndsAtOnceWithoutClearing) {
    expect_prompt_waiting();
    terminal.type("0\r");
    expect_clean_exit();
    EXPECT_EQ(terminal.line(2), prompt_line);
    EXPECT_EQ(terminal.line(4), request_line + std::string(typing_column - 1 - request_line.size(), ' ') + "0");
    EXPECT_EQ(terminal.line(6), "");
    EXPECT_EQ(terminal.differences_from_start(), "");
}

// Standard output a pipe, as in `fatores | tee log`, the terminal on the
// input: however the program ends, the terminal is left as found.
struct PipedEnd {
    const char* name;
    const char* before;  // typed at the first prompt
    bool to_key_wait;    // the key wait after 12 comes first
    const char* key;     // typed at the wait, if any, before the next prompt
    const char* end;     // typed to end the program, or empty for SIGTERM
    int signal;          // the signal it dies of, or 0 for a clean exit
    friend void PrintTo(const PipedEnd& row, std::ostream* os) { *os << row.name; }
};

class OutputToAPipe : public ::testing::TestWithParam<PipedEnd> {};

TEST_P(OutputToAPipe, LeavesTheTerminalAsFound) {
    const PipedEnd& row = GetParam();
    e2e::PtyOptions options;
    options.output_to_pipe = true;
    PtyTerminal terminal({FATORES_BINARY}, options);
    ASSERT_TRUE(terminal.wait_until([&] {
        return terminal.piped_output().ends_with(request_line + "\t") && e2e::is_prompt_mode(terminal.settings());
    })) << terminal.screen();
    terminal.type(row.before);
    if (row.to_key_wait) {
        ASSERT_TRUE(terminal.wait_until([&] { return e2e::is_key_wait_mode(terminal.settings()); }))
            << terminal.report();
    }
    if (*row.key != '\0') {
        terminal.type(row.key);
        ASSERT_TRUE(terminal.wait_until([&] { return e2e::is_prompt_mode(terminal.settings()); })) << terminal.report();
    }
    if (*row.end != '\0') {
        terminal.type(row.end);
    } else {
        ::kill(terminal.pid(), SIGTERM);
    }
    const int status = terminal.wait_for_exit();
    if (row.signal == 0) {
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), row.signal);
    }
    EXPECT_EQ(terminal.differences_from_start(), "");
}

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Ends, OutputToAPipe,
                         ::testing::Values(PipedEnd{"zero", "", false, "", "0\r", 0},
                                           PipedEnd{"zero_after_a_cycle", "12\r", true, "x", "0\r", 0},
                                           PipedEnd{"ctrl_c_while_editing", "12", false, "", "\x03", SIGINT},
                                           PipedEnd{"sigterm_during_the_key_wait", "12\r", true, "", "", SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The harness itself: a row off the screen, such as the one below a line
// that ends on the last row, holds nothing (libvterm gives no cell there).
// It read the cell left from the row before, and a wrapped line at the
// bottom never showed whole.
TEST(ScreenRows, ARowOffTheScreenHoldsNothing) {
    PtyTerminal terminal(std::vector<std::string>{
        "/bin/sh", "-c", "i=1; while [ $i -lt 24 ]; do echo; i=$((i + 1)); done; printf 'last row'; exec sleep 60"});
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.line(24) == "last row"; })) << terminal.screen();
    EXPECT_EQ(terminal.line(25), "");
    EXPECT_EQ(terminal.line(0), "");
}

}  // namespace
