// SPDX-License-Identifier: GPL-3.0-or-later
// What the line editor knows of the line the cursor stands on when editing
// begins, in a real pseudo-terminal: the dialogue's prompt right after it was
// written, nothing after a line the user ended. Home, wrapped lines and
// redraws show whether its idea matches the screen: where it does not, the
// cursor lands beside the typing or the prompt is drawn over.

#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "dialogue_screen.h"
#include "pty_terminal.h"
#include "temporary_folder.h"
#include "transcript.h"

namespace {

using e2e::on_screen;
using e2e::PtyTerminal;
using e2e::two_blanks_three;

using transcript::request;
// The request with its tab expanded on a wide screen: the typing starts in
// column 33.
const std::string& prompt = transcript::typing_prompt;

const std::string up = "\x1b[A", home = "\x1b[H", del = "\x1b[3~", ctrl_l = "\x0c";

// The terminal every test here edits in: one whose cursor movements the
// editor knows, whatever the environment of the test run says.
std::vector<std::string> program() { return {"/usr/bin/env", "TERM=xterm", FATORES_BINARY}; }

std::string blanks(int count) {
    std::string text(static_cast<size_t>(count), ' ');
    return text;
}

class PromptLine : public ::testing::Test {
protected:
    void start(const std::vector<std::string>& argv, const e2e::PtyOptions& options = {}) {
        terminal_ = std::make_unique<PtyTerminal>(argv, options);
        wait_for_editor();
    }
    PtyTerminal& terminal() { return *terminal_; }

    // Waits until the request is on the screen and the editor reads keys.
    // Its words but the last: on a narrow screen the rest wraps.
    void wait_for_editor() {
        ASSERT_TRUE(terminal().wait_until([&] {
            return on_screen(terminal(), request.substr(0, request.rfind(' '))) &&
                   e2e::is_prompt_mode(terminal().settings());
        })) << terminal().screen();
    }

    // Waits until screen lines from `row` on read `lines` and the cursor
    // stands at `cursor_row`, `cursor_column`.
    void wait_for_lines(int row, const std::vector<std::string>& lines, int cursor_row, int cursor_column) {
        ASSERT_TRUE(terminal().wait_until([&] {
            for (size_t i = 0; i < lines.size(); ++i) {
                if (terminal().line(row + static_cast<int>(i)) != lines[i]) return false;
            }
            return terminal().cursor_row() == cursor_row && terminal().cursor_column() == cursor_column;
        })) << terminal().screen()
            << "cursor at " << terminal().cursor_row() << "," << terminal().cursor_column();
    }

private:
    std::unique_ptr<PtyTerminal> terminal_;
};

// ---- After a line the user ended --------------------------------------------

// An empty line or one of blanks is read past: the number is looked for on
// the next line, which starts in column 1 with nothing before it.
class AfterAnEndedLine : public PromptLine, public ::testing::WithParamInterface<std::string> {};

TEST_P(AfterAnEndedLine, AWrappedLineEditsFromColumnOne) {
    start(program());
    terminal().type(GetParam() + "\r");
    // 85 blanks between the 2 and the 3: from column 1 of 80 the line
    // wraps onto line 6.
    terminal().type(two_blanks_three(85));
    wait_for_lines(5, {"2", blanks(6) + "3"}, 6, 8);
    terminal().type(home + del);
    wait_for_lines(4, {request, "", blanks(5) + "3"}, 5, 1);
    terminal().type("\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "3 Tem  1 Fatores Logo, eh primo")) << terminal().screen();
}

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, AfterAnEndedLine, ::testing::Values(std::string(), std::string("   ")),
                         [](const auto& info) {
                             return info.param.empty() ? std::string("empty") : std::string("blanks");
                         });
// clang-format on

// Enter on an empty line moves to the next row each time, also when
// nothing stands before the line (after an empty line ended).
TEST_F(PromptLine, EveryEmptyLineMovesToTheNextRow) {
    start(program());
    terminal().type("\r\r\r12");
    wait_for_lines(4, {request, "", "", "12"}, 7, 3);
    terminal().type("\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "12 Tem  3 Fatores")) << terminal().screen();
}

TEST_F(PromptLine, AnEarlierLineBroughtBackAfterAnEmptyOneEditsFromColumnOne) {
    start(program());
    // A line that wraps where the editor believes a prompt before it.
    const std::string earlier = blanks(60) + "12";
    terminal().type(earlier + "\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "12 Tem  3 Fatores")) << terminal().screen();
    terminal().type("x");
    wait_for_editor();
    terminal().type("\r" + up);
    wait_for_lines(5, {earlier}, 5, 63);
    terminal().type(home + "5");
    wait_for_lines(4, {request, "5" + earlier}, 5, 2);
    terminal().type("\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "5 Tem  1 Fatores Logo, eh primo")) << terminal().screen();
}

TEST_F(PromptLine, ThePromptAfterAnInvalidLineIsKnownAgain) {
    start(program());
    terminal().type("\rabc\r");
    // The empty line ended on line 4, the invalid one on line 5; the
    // message, the exit hint and the request follow.
    const int row = 10;
    ASSERT_TRUE(e2e::wait_for_prompt(terminal(), row)) << terminal().screen();
    // The new prompt is on the cursor's line: Home goes back to column 33.
    terminal().type("23" + home + "1");
    wait_for_lines(row, {prompt + "123"}, row, 34);
    terminal().type("\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "123 Tem  2 Fatores")) << terminal().screen();
}

// ---- Narrow windows ---------------------------------------------------------

// A window narrower than the prompt's tab stop: the tab after the request
// stops at the last column, and on a window narrower than the request the
// request wraps first. The typing, Home and the line drawn again follow the
// prompt as the screen shows it.
struct NarrowRow {
    const char* name;
    int columns_at_start;
    int columns;            // the window's width at the prompt edited
    int row;                // the screen line where the typing starts
    std::string typed_12;   // that line once 12 is typed
    std::string next_line;  // the line under it then
    int home_column;        // the cursor's column after Home
    std::string typed_512;  // the typing line once Home and 5 are typed
    std::string next_512;   // the line under it then
    friend void PrintTo(const NarrowRow& row, std::ostream* os) { *os << row.name; }
};

class NarrowWindow : public PromptLine, public ::testing::WithParamInterface<NarrowRow> {};

TEST_P(NarrowWindow, TypingStartsWhereTheTabStopped) {
    const NarrowRow& row = GetParam();
    e2e::PtyOptions options;
    options.columns = row.columns_at_start;
    start(program(), options);
    if (row.columns != row.columns_at_start) {
        terminal().type("12\r");
        ASSERT_TRUE(e2e::wait_for_summary(terminal(), "12 Tem  3 Fatores")) << terminal().screen();
        terminal().resize(24, row.columns);
        terminal().type("x");
        ASSERT_TRUE(terminal().wait_until([&] {
            return !on_screen(terminal(), "12 Tem") && e2e::is_prompt_mode(terminal().settings());
        })) << terminal().screen();
    }
    terminal().type("12");
    wait_for_lines(row.row, {row.typed_12, row.next_line}, row.next_line.empty() ? row.row : row.row + 1,
                   row.next_line.empty() ? static_cast<int>(row.typed_12.size()) + 1 : 2);
    terminal().type(home);
    wait_for_lines(row.row, {row.typed_12, row.next_line}, row.row, row.home_column);
    terminal().type("5");
    ASSERT_TRUE(terminal().wait_until([&] {
        return terminal().line(row.row) == row.typed_512 && terminal().line(row.row + 1) == row.next_512;
    })) << terminal().screen();
    terminal().type("\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "512 Tem  9 Fatores")) << terminal().screen();
}

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Widths, NarrowWindow,
    ::testing::Values(
        NarrowRow{"thirty_columns", 30, 30, 4, request + blanks(5) + "1", "2", 30, request + blanks(5) + "5", "12"},
        NarrowRow{"narrowed_to_thirty_during_the_key_wait", 80, 30, 4,
                  request + blanks(5) + "1", "2", 30, request + blanks(5) + "5", "12"},
        // The exit hint and the request both wrap: the request's last four
        // letters stand on line 6, and its tab stops in column 9.
        NarrowRow{"twenty_columns", 20, 20, 6, "eiro    12", "", 9, "eiro    512", ""},
        NarrowRow{"narrowed_to_twenty_during_the_key_wait", 80, 20, 6, "eiro    12", "", 9, "eiro    512", ""},
        NarrowRow{"widened_to_eighty_during_the_key_wait", 20, 80, 4, prompt + "12", "", 33, prompt + "512", ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A wrapped line whose window narrows, while it is edited, to just the
// width of the prompt written before it: the prompt fills its row, and the
// line goes on from column 1 of the next one.
struct NarrowedRow {
    const char* name;
    int columns_at_start;
    int prompt_width;  // the prompt's as the window at the start shows it
    int columns;       // the width the window narrows to: the prompt's
    friend void PrintTo(const NarrowedRow& row, std::ostream* os) { *os << row.name; }
};

class NarrowedToThePrompt : public PromptLine, public ::testing::WithParamInterface<NarrowedRow> {
protected:
    // `text` in rows of `columns`, without their trailing blanks, and an
    // empty row after them.
    static std::vector<std::string> rows_of(const std::string& text, int columns) {
        std::vector<std::string> rows;
        for (size_t at = 0; at < text.size(); at += static_cast<size_t>(columns)) {
            std::string row = text.substr(at, static_cast<size_t>(columns));
            row.erase(row.find_last_not_of(' ') + 1);
            rows.push_back(row);
        }
        rows.emplace_back();
        return rows;
    }
};

TEST_P(NarrowedToThePrompt, EditsTheLineFromTheRowBelow) {
    const NarrowedRow& row = GetParam();
    e2e::PtyOptions options;
    options.columns = row.columns_at_start;
    start(program(), options);
    const std::string typed = two_blanks_three(58);  // wraps before the resize too
    terminal().type(typed);
    const int typed_end = row.prompt_width + static_cast<int>(typed.size());
    ASSERT_TRUE(terminal().wait_until([&] {
        return terminal().cursor_row() == 4 + typed_end / row.columns_at_start &&
               terminal().cursor_column() == typed_end % row.columns_at_start + 1 &&
               terminal().line(terminal().cursor_row()).ends_with("3");
    })) << terminal().screen();
    terminal().resize(24, row.columns);
    std::vector<std::string> lines = rows_of(typed, row.columns);
    lines.insert(lines.begin(), request);
    const int end = static_cast<int>(typed.size());
    wait_for_lines(4, lines, 5 + end / row.columns, end % row.columns + 1);
    terminal().type(home + del);
    lines = rows_of(typed.substr(1), row.columns);
    lines.insert(lines.begin(), request);
    wait_for_lines(4, lines, 5, 1);
    terminal().type("\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "3 Tem  1 Fatores")) << terminal().screen();  // the rest wraps
}

// The prompt is 32 wide from 80 columns (its tab to column 33), 26 from 27
// (the tab stops at the last column) and 24 from 25 (no blank after it).
// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Widths, NarrowedToThePrompt,
                         ::testing::Values(NarrowedRow{"from_80_to_32", 80, 32, 32},
                                           NarrowedRow{"from_27_to_26", 27, 26, 26},
                                           NarrowedRow{"from_25_to_24", 25, 24, 24}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- The editing mode's marker ----------------------------------------------

// With `show-mode-in-prompt`, the line editor puts its editing mode's marker
// before the prompt: the screen shows it there, and the typing, Home and
// the marker's change on a change of mode land where the editor believes.
class ModeMarker : public PromptLine {
protected:
    void start_with_inputrc(const std::string& settings) {
        std::ofstream(folder_.file("inputrc")) << settings;
        start({"/usr/bin/env", "TERM=xterm", "INPUTRC=" + folder_.file("inputrc"), FATORES_BINARY});
    }

private:
    scratch::Folder folder_{"fatores-marker"};
};

TEST_F(ModeMarker, EmacsModeShowsItsMarkerBeforeThePrompt) {
    start_with_inputrc("set show-mode-in-prompt on\n");
    terminal().type("12");
    wait_for_lines(4, {"@" + prompt + "12"}, 4, 36);
    terminal().type(home + "5");
    wait_for_lines(4, {"@" + prompt + "512"}, 4, 35);
    terminal().type("\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "512 Tem  9 Fatores")) << terminal().screen();
}

TEST_F(ModeMarker, ViModeChangesItsMarkerInPlace) {
    start_with_inputrc("set editing-mode vi\nset show-mode-in-prompt on\n");
    terminal().type("12");
    wait_for_lines(4, {"(ins)" + prompt + "12"}, 4, 40);
    terminal().type("\x1b");  // to command mode, the cursor on the 2
    wait_for_lines(4, {"(cmd)" + prompt + "12"}, 4, 39);
    terminal().type("0i5");  // to the start, and insert
    wait_for_lines(4, {"(ins)" + prompt + "512"}, 4, 39);
    terminal().type("\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "512 Tem  9 Fatores")) << terminal().screen();
}

// ---- Standard output a pipe to the screen -----------------------------------

// `fatores | tee log` with the terminal on standard input: the transcript
// reaches the screen through the pipe's reader, and the line editor edits
// after the prompt it shows there. The log holds the transcript alone.
class ThroughTee : public PromptLine {
protected:
    // Starts the program with `reader` (a shell command) reading its
    // standard output.
    void start_through(const std::string& reader) {
        start({"/bin/sh", "-c", std::string("TERM=xterm ") + FATORES_BINARY + " | " + reader});
    }
    std::string tee() const { return "tee " + log(); }
    std::string log() const { return folder_.file("log"); }

    // Ends the program with a zero at the prompt and returns the log.
    std::string end_and_read_log() {
        terminal().type("0\r");
        const int status = terminal().wait_for_exit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::ifstream file(log(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    scratch::Folder folder_{"fatores-tee"};
};

const std::string& cycle_prompt = transcript::prompt;

TEST_F(ThroughTee, AWrappedLineEditsAfterThePrompt) {
    start_through(tee());
    // 60 blanks and a 3 from column 33 of 80: the line wraps onto line 5.
    terminal().type(two_blanks_three(60));
    wait_for_lines(4, {prompt + "2", blanks(13) + "3"}, 5, 15);
    terminal().type(home + del);
    wait_for_lines(4, {request, blanks(12) + "3"}, 4, 33);
    terminal().type("\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "3 Tem  1 Fatores Logo, eh primo")) << terminal().screen();
    terminal().type("x");
    wait_for_editor();
    EXPECT_EQ(end_and_read_log(),
              cycle_prompt + "\nDecompondo o numero....  3  \n\n3 Tem  1 Fatores Logo, eh primo " + cycle_prompt);
}

TEST_F(ThroughTee, CtrlLDrawsThePromptLineAgainAtTheTop) {
    start_through(tee());
    terminal().type("42" + ctrl_l);
    wait_for_lines(1, {prompt + "42", "", "", ""}, 1, 35);
    terminal().type("\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "42 Tem  3 Fatores")) << terminal().screen();
}

TEST_F(ThroughTee, KeysTypedAheadAtTheKeyWaitAppearAfterTheNextPrompt) {
    // A reader that takes the first cycle at once and the rest a moment
    // after the key that ends its wait: the next prompt stays in the pipe
    // for that moment, and the 7 typed with the key waits for it.
    const std::string first_cycle = cycle_prompt + "\nDecompondo o numero....  2  2  3  \n\n12 Tem  3 Fatores";
    start_through("{ dd bs=1 count=" + std::to_string(first_cycle.size()) + " status=none; sleep 0.2; exec " + tee() +
                  "; }");
    terminal().type("12\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "12 Tem  3 Fatores")) << terminal().screen();
    terminal().type("x7");
    wait_for_lines(1, {"", transcript::exit_hint, "", prompt + "7"}, 4, 34);
    terminal().type("\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "7 Tem  1 Fatores Logo, eh primo")) << terminal().screen();
}

}  // namespace
