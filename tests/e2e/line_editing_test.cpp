// SPDX-License-Identifier: GPL-3.0-or-later
// Line editing and history at the prompt, in a real pseudo-terminal: what the
// prompt line shows while a number is edited, which number is decomposed,
// and the terminal given back whatever ends or stops the edit.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "dialogue_screen.h"
#include "pty_terminal.h"
#include "shell_job.h"
#include "temporary_folder.h"
#include "transcript.h"

namespace {

using e2e::on_screen;
using e2e::PtyTerminal;
using e2e::two_blanks_three;

using transcript::request;
// The request with its tab expanded: the typing starts in column 33.
const std::string& prompt = transcript::typing_prompt;

// Keys as a terminal in its normal (not application) cursor mode sends them.
const std::string left = "\x1b[D", right = "\x1b[C", up = "\x1b[A", down = "\x1b[B";
const std::string home = "\x1b[H", end = "\x1b[F", del = "\x1b[3~", backspace = "\x7f";
const std::string ctrl_a = "\x01", ctrl_e = "\x05", ctrl_k = "\x0b", ctrl_u = "\x15", ctrl_w = "\x17";
const std::string ctrl_l = "\x0c", ctrl_d = "\x04";

// The program on a terminal, waiting at its first prompt in the editor's mode.
class LineEditing : public ::testing::Test {
protected:
    void start(const std::vector<std::string>& argv = {FATORES_BINARY}, const e2e::PtyOptions& options = {}) {
        terminal_ = std::make_unique<PtyTerminal>(argv, options);
        ASSERT_TRUE(e2e::wait_for_prompt(terminal())) << terminal().screen();
    }
    PtyTerminal& terminal() { return *terminal_; }

    // Ends a cycle's key wait, and waits for the next prompt's editor.
    void next_cycle() {
        terminal().type("x");
        ASSERT_TRUE(e2e::wait_for_prompt(terminal())) << terminal().screen();
    }

    void type_zero_and_expect_clean_exit() {
        terminal().type("0\r");
        expect_exit_status(0);
    }

    void expect_exit_status(int expected) {
        const int status = terminal().wait_for_exit();
        ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << terminal().screen();
        EXPECT_EQ(WEXITSTATUS(status), expected);
        EXPECT_EQ(terminal().differences_from_start(), "");
    }

    void expect_death_by(int signal) {
        const int status = terminal().wait_for_exit();
        ASSERT_TRUE(WIFSIGNALED(status)) << status << "\n" << terminal().screen();
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(terminal().differences_from_start(), "") << "the terminal as found";
    }

    // For the tests that start the program otherwise.
    std::unique_ptr<PtyTerminal> terminal_in_shell_;

private:
    std::unique_ptr<PtyTerminal> terminal_;
};

// ---- Editing keys -----------------------------------------------------------

struct EditRow {
    const char* name;
    std::string keys;     // typed before Enter
    std::string shown;    // the prompt line's typing, as the screen shows it
    std::string factors;  // the heading's line after Enter
    friend void PrintTo(const EditRow& row, std::ostream* os) { *os << row.name; }
};

class EditingKeys : public LineEditing, public ::testing::WithParamInterface<EditRow> {};

TEST_P(EditingKeys, ShowTheEditedLineAndDecomposeIt) {
    start();
    terminal().type(GetParam().keys);
    ASSERT_TRUE(terminal().wait_until([&] { return terminal().line(4) == prompt + GetParam().shown; }))
        << terminal().screen();
    EXPECT_EQ(terminal().cursor_row(), 4);
    terminal().type("\r");
    ASSERT_TRUE(terminal().wait_until([&] {
        return terminal().line(6) == "Decompondo o numero....  " + GetParam().factors &&
               e2e::is_key_wait_mode(terminal().settings());
    })) << terminal().screen();
}

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, EditingKeys,
    ::testing::Values(
        EditRow{"left_left_backspace", "123" + left + left + backspace + "9", "923", "13  71"},
        EditRow{"home_delete_end", "456" + home + del + end + "7", "567", "3  3  3  3  7"},
        EditRow{"ctrl_a_inserts_at_the_start", "98" + ctrl_a + "1", "198", "2  3  3  11"},
        EditRow{"ctrl_e_after_left", "5" + left + "1" + ctrl_e + "3", "153", "3  3  17"},
        EditRow{"ctrl_k_cuts_to_the_end", "1234" + ctrl_a + right + right + ctrl_k, "12", "2  2  3"},
        EditRow{"ctrl_u_cuts_the_line", "55" + ctrl_u + "77", "77", "7  11"},
        EditRow{"ctrl_w_cuts_a_word", "12 34" + ctrl_w, "12", "2  2  3"},
        EditRow{"right_at_the_end_does_nothing", "6" + right + right + "5", "65", "5  13"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(LineEditing, ALineLongerThanTheScreenWrapsAndStillEdits) {
    start();
    // 60 blanks and a 3 from column 33 of 80: the line wraps onto line 5.
    terminal().type(two_blanks_three(60));
    ASSERT_TRUE(terminal().wait_until([&] { return terminal().line(5) == std::string(13, ' ') + "3"; }))
        << terminal().screen();
    terminal().type(home + del);  // back on line 4, the 2 deleted
    ASSERT_TRUE(terminal().wait_until([&] {
        return terminal().line(4) == request && terminal().line(5) == std::string(12, ' ') + "3" &&
               terminal().cursor_row() == 4 && terminal().cursor_column() == 33;
    })) << terminal().screen();
    terminal().type("\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "3 Tem  1 Fatores Logo, eh primo")) << terminal().screen();
    EXPECT_FALSE(on_screen(terminal(), "2 Tem")) << terminal().screen();
}

// Waits until the program has read `count` bytes more than `before` and
// waits for the next key, without rendering what it wrote meanwhile: a
// user's resize comes when it comes, whether the screen shows the echo yet
// or not. False if that did not happen within a generous deadline.
bool keys_taken(const PtyTerminal& terminal, long long before, size_t count) {
    for (int waited = 0; waited < 30000; ++waited) {
        if (PtyTerminal::bytes_read(terminal.pid()) >= before + static_cast<long long>(count) &&
            PtyTerminal::blocked_in(terminal.pid()) == SYS_ppoll)
            return true;
        ::usleep(1000);
    }
    return false;
}

// `text` laid out from column 1 of screen line `row` in rows of `columns`,
// each row without its trailing blanks, and the line after it empty.
bool shows_from_row(const PtyTerminal& terminal, int row, const std::string& text, int columns) {
    const auto width = static_cast<size_t>(columns);
    const int rows = static_cast<int>((text.size() + width - 1) / width);
    for (int i = 0; i < rows; ++i) {
        std::string part = text.substr(static_cast<size_t>(i) * width, width);
        part.erase(part.find_last_not_of(' ') + 1);
        if (terminal.line(row + i) != part) return false;
    }
    return terminal.line(row + rows).empty();
}

// Whether the cursor stands at character `at` of a line laid out from
// screen line `row` in rows of `columns`.
bool cursor_at(const PtyTerminal& terminal, int row, size_t at, int columns) {
    const auto width = static_cast<size_t>(columns);
    return terminal.cursor_row() == row + static_cast<int>(at / width) &&
           terminal.cursor_column() == static_cast<int>(at % width) + 1;
}

// A held key repeats faster than the editor takes keys: hundreds of bytes
// arrive at once, cursor keys' sequences among them, and each is taken in
// its order, none lost or taken twice.
TEST_F(LineEditing, KeysArrivingTogetherAreEachTakenInTurn) {
    e2e::PtyOptions options;
    options.columns = 40;
    start({FATORES_BINARY}, options);
    const std::string typed = two_blanks_three(150);
    terminal().type(typed);
    ASSERT_TRUE(terminal().wait_until([&] { return shows_from_row(terminal(), 4, prompt + typed, 40); }))
        << terminal().screen();
    std::string lefts;
    for (size_t i = 0; i < typed.size(); ++i) lefts += left;
    terminal().type(lefts + del + std::string(200, '1'));
    const std::string edited = std::string(200, '1') + typed.substr(1);
    ASSERT_TRUE(terminal().wait_until([&] {
        return shows_from_row(terminal(), 4, prompt + edited, 40) && terminal().cursor_row() == 4 + (32 + 200) / 40 &&
               terminal().cursor_column() == (32 + 200) % 40 + 1;
    })) << terminal().screen();
    terminal().type(ctrl_u + "3\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "3 Tem  1 Fatores Logo, eh primo")) << terminal().screen();
}

// A window resized while the program waits for a key, or while a line is
// edited, also one that the new width makes wrap or no longer wrap: the line
// is laid out in the new width, from the request's row, and Home and Delete
// still land on its first character.
struct ResizeRow {
    const char* name;
    int typed_at;   // the width the line is typed in: 80, or another set during the key wait
    int blanks;     // between the 2 and the 3 typed
    int edited_at;  // the width set once the line is typed, or 0
    friend void PrintTo(const ResizeRow& row, std::ostream* os) { *os << row.name; }
};

class ResizedWindow : public LineEditing, public ::testing::WithParamInterface<ResizeRow> {};

TEST_P(ResizedWindow, EditsTheLineInTheNewWidth) {
    const ResizeRow& row = GetParam();
    start();
    terminal().type("12\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "12 Tem")) << terminal().screen();
    if (row.typed_at != 80) terminal().resize(24, row.typed_at);
    next_cycle();
    const std::string typed = two_blanks_three(row.blanks);
    const long long before = PtyTerminal::bytes_read(terminal().pid());
    terminal().type(typed);
    int columns = row.typed_at;
    if (row.edited_at != 0) {
        ASSERT_TRUE(keys_taken(terminal(), before, typed.size())) << PtyTerminal::describe(terminal().pid());
        terminal().resize(24, row.edited_at);
        columns = row.edited_at;
    }
    const std::string line = prompt + typed;
    ASSERT_TRUE(terminal().wait_until([&] {
        return shows_from_row(terminal(), 4, line, columns) && cursor_at(terminal(), 4, line.size(), columns);
    })) << terminal().screen();
    terminal().type(home + del);
    ASSERT_TRUE(terminal().wait_until([&] {
        return shows_from_row(terminal(), 4, prompt + typed.substr(1), columns) &&
               cursor_at(terminal(), 4, prompt.size(), columns);
    })) << terminal().screen();
    terminal().type("\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "3 Tem  1 Fatores Logo, eh primo")) << terminal().screen();
}

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Resizes, ResizedWindow,
                         ::testing::Values(ResizeRow{"narrower_during_the_key_wait", 40, 10, 0},
                                           ResizeRow{"wider_during_the_key_wait", 90, 60, 0},
                                           ResizeRow{"narrower_while_editing_a_wrapped_line", 80, 60, 60},
                                           ResizeRow{"wider_while_editing_a_wrapped_line", 80, 60, 90},
                                           ResizeRow{"narrower_while_editing_wraps_the_line", 80, 20, 40},
                                           ResizeRow{"wider_while_editing_unwraps_the_line", 40, 20, 80}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(LineEditing, AResizeSeenWhileStoppedDrawsTheLineOnceInTheNewWidth) {
    // A job whose parent does not take the terminal back: the resize's
    // SIGWINCH reaches the stopped program, and the cursor stays on its line.
    e2e::PtyOptions options;
    options.foreground_job = true;
    start({FATORES_BINARY}, options);
    terminal().type("2");
    ASSERT_TRUE(terminal().wait_until([&] { return terminal().line(4) == prompt + "2"; })) << terminal().screen();
    ::kill(terminal().pid(), SIGTSTP);
    ASSERT_TRUE(terminal().wait_until([&] { return PtyTerminal::state_of(terminal().pid()) == 'T'; }));
    terminal().resize(24, 40);
    ::kill(terminal().pid(), SIGCONT);
    ASSERT_TRUE(terminal().wait_until([&] { return e2e::is_prompt_mode(terminal().settings()); }));
    // From column 34 of 40, ten blanks and a 3 wrap onto line 5, and the
    // line is not drawn twice over.
    terminal().type(std::string(10, ' ') + "3");
    ASSERT_TRUE(terminal().wait_until([&] { return terminal().line(5) == "   3"; })) << terminal().screen();
    EXPECT_EQ(terminal().line(4), prompt + "2") << terminal().screen();
    EXPECT_TRUE(terminal().line(6).empty()) << terminal().screen();
    terminal().type(home + del + "\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "3 Tem  1 Fatores Logo, eh primo")) << terminal().screen();
}

// A resize during a search (Ctrl+R) lays the line out in the new width but
// keeps the search's own prompt, which Readline shows in place of the
// request.
TEST_F(LineEditing, AResizeDuringASearchKeepsTheSearchsPrompt) {
    start();
    terminal().type("12\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "12 Tem")) << terminal().screen();
    next_cycle();
    const std::string searching = "(reverse-i-search)`1': 12";
    terminal().type(
        "\x12"
        "1");
    ASSERT_TRUE(terminal().wait_until([&] { return terminal().line(4) == searching; })) << terminal().screen();
    ASSERT_TRUE(terminal().wait_until([&] { return PtyTerminal::waiting_for_input(terminal().pid()); }));
    const size_t taken = terminal().output_taken();
    terminal().resize(24, 60);
    ASSERT_TRUE(terminal().wait_until([&] {
        return terminal().output_taken() > taken && PtyTerminal::handled(terminal().pid(), SIGWINCH);
    })) << terminal().screen();
    ASSERT_TRUE(terminal().render_written());
    EXPECT_EQ(terminal().line(4), searching) << terminal().screen();
    terminal().type("\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "12 Tem  3 Fatores")) << terminal().screen();
}

TEST_F(LineEditing, CtrlLRedrawsThePromptLineAtTheTop) {
    start();
    terminal().type("42" + ctrl_l);
    ASSERT_TRUE(terminal().wait_until([&] {
        return terminal().line(1) == prompt + "42" && terminal().line(4).empty() && terminal().cursor_row() == 1;
    })) << terminal().screen();
    terminal().type("\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "42 Tem  3 Fatores")) << terminal().screen();
}

TEST_F(LineEditing, TheUsersKeyBindingsApplyWithTheProgramsOwnBlock) {
    // vi editing in the block for this program, emacs again in the block
    // for another one. In vi, Escape, 0 and x delete the 1.
    const scratch::Folder folder("fatores-edit");
    const std::string inputrc = folder.file("inputrc");
    std::ofstream(inputrc) << "$if fatores\nset editing-mode vi\n$endif\n"
                           << "$if other\nset editing-mode emacs\n$endif\n";
    start({"/usr/bin/env", "INPUTRC=" + inputrc, FATORES_BINARY});
    terminal().type(
        "123\x1b"
        "0x");
    ASSERT_TRUE(terminal().wait_until([&] {
        return terminal().line(4) == prompt + "23" && terminal().cursor_column() == 33;
    })) << terminal().screen();
    terminal().type("\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "23 Tem  1 Fatores Logo, eh primo")) << terminal().screen();
}

// ---- History ----------------------------------------------------------------

TEST_F(LineEditing, UpAndDownBringBackEarlierLinesOfThisRun) {
    start();
    for (const char* number : {"12", "18"}) {
        terminal().type(std::string(number) + "\r");
        ASSERT_TRUE(e2e::wait_for_summary(terminal(), std::string(number) + " Tem")) << terminal().screen();
        next_cycle();
    }
    terminal().type(up + up);
    ASSERT_TRUE(terminal().wait_until([&] { return terminal().line(4) == prompt + "12"; })) << terminal().screen();
    terminal().type(down);
    ASSERT_TRUE(terminal().wait_until([&] { return terminal().line(4) == prompt + "18"; }))
        << "the recalled line replaces the shown one in place\n"
        << terminal().screen();
    terminal().type("\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "18 Tem  3 Fatores")) << terminal().screen();
}

TEST_F(LineEditing, ALineRepeatingTheOneBeforeIsKeptOnce) {
    start();
    for (const char* number : {"3", "7", "7"}) {
        terminal().type(std::string(number) + "\r");
        ASSERT_TRUE(e2e::wait_for_summary(terminal(), std::string(number) + " Tem")) << terminal().screen();
        next_cycle();
    }
    // History 3, 7: two steps back reach the 3 (with 7 kept twice, a 7).
    terminal().type(up + up);
    ASSERT_TRUE(terminal().wait_until([&] { return terminal().line(4) == prompt + "3"; })) << terminal().screen();
    terminal().type(ctrl_u + "0\r");
    expect_exit_status(0);
}

TEST_F(LineEditing, NothingIsWrittenIntoHome) {
    const scratch::Folder home_folder("fatores-edit");
    start({"/usr/bin/env", "HOME=" + home_folder.path(), FATORES_BINARY});
    terminal().type("12\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "12 Tem")) << terminal().screen();
    next_cycle();
    terminal().type(up + "\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "12 Tem")) << terminal().screen();
    next_cycle();
    type_zero_and_expect_clean_exit();

    DIR* folder = ::opendir(home_folder.path().c_str());
    ASSERT_NE(folder, nullptr);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.emplace_back(entry->d_name);
    }
    ::closedir(folder);
    EXPECT_TRUE(names.empty()) << names.front();
}

// ---- Ends, interrupts and stops while editing -------------------------------

TEST_F(LineEditing, CtrlDOnAnEmptyLineEndsLikeZero) {
    start();
    terminal().type(ctrl_d);
    expect_exit_status(0);
    EXPECT_FALSE(on_screen(terminal(), "Decompondo")) << terminal().screen();
}

TEST_F(LineEditing, CtrlCEndsTheProgramBySigint) {
    start();
    terminal().type("12\x03");
    expect_death_by(SIGINT);
}

class HangUpWhileEditing : public LineEditing, public ::testing::WithParamInterface<std::string> {};

TEST_P(HangUpWhileEditing, EndsTheInputLikeCtrlD) {
    // Started as by nohup: the program outlives its terminal, whose input
    // has ended, with or without a line begun.
    e2e::PtyOptions options;
    options.hang_up_ignored = true;
    start({FATORES_BINARY}, options);
    if (!GetParam().empty()) {
        terminal().type(GetParam());
        ASSERT_TRUE(terminal().wait_until([&] { return terminal().line(4) == prompt + GetParam(); }))
            << terminal().screen();
    }
    terminal().hang_up();
    const int status = terminal().wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, HangUpWhileEditing, ::testing::Values(std::string(), std::string("12")),
                         [](const auto& info) {
                             return info.param.empty() ? std::string("empty_line") : std::string("line_begun");
                         });
// clang-format on

// A pseudo-terminal beside the program's controlling one, to stand on its
// standard input as `fatores < /dev/pts/N` puts it there.
struct OtherTerminal {
    int master = -1, slave = -1;
    OtherTerminal() { EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
    ~OtherTerminal() {
        ::close(master);
        ::close(slave);
    }
    struct termios settings() const {
        struct termios now {};
        ::tcgetattr(slave, &now);
        return now;
    }
};

// Starts the program in `holder` with `input` on its standard input, and
// types 12 there once the program edits its line on it.
PtyTerminal& start_reading_from(std::unique_ptr<PtyTerminal>& holder, const OtherTerminal& input) {
    holder = std::make_unique<PtyTerminal>(std::vector<std::string>{
        "/bin/sh", "-c", std::string("exec ") + FATORES_BINARY + " < " + ::ttyname(input.slave)});
    PtyTerminal& terminal = *holder;
    EXPECT_TRUE(terminal.wait_until([&] { return e2e::is_prompt_mode(input.settings()); })) << terminal.screen();
    EXPECT_EQ(::write(input.master, "12", 2), 2);
    return terminal;
}

TEST_F(LineEditing, AnInputTerminalThatIsNotTheControllingOneIsGivenBackOnDeath) {
    // Job control guards only the controlling terminal; the program edits
    // on the other one and must give that one back too.
    OtherTerminal input;
    const struct termios found = input.settings();
    PtyTerminal& terminal = start_reading_from(terminal_in_shell_, input);
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.line(4) == prompt + "12"; })) << terminal.screen();

    ::kill(terminal.pid(), SIGTERM);
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(e2e::settings_differences(found, input.settings()), "") << "the input terminal as found";
    // The line was edited on the screen of the controlling terminal.
    EXPECT_EQ(terminal.differences_from_start(), "");
}

TEST_F(LineEditing, AnInputTerminalThatIsNotTheControllingOneIsTakenAgainAfterAStop) {
    // No process group is in the foreground of that terminal: after a stop
    // the program takes it again at once, and edits the line on it.
    OtherTerminal input;
    PtyTerminal& terminal = start_reading_from(terminal_in_shell_, input);
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.line(4) == prompt + "12"; })) << terminal.screen();

    ::kill(terminal.pid(), SIGTSTP);  // discarded by the kernel: nobody could continue it
    ASSERT_EQ(::write(input.master, "3", 1), 1);
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.line(4) == prompt + "123"; })) << terminal.screen();
    EXPECT_TRUE(terminal.wait_until([&] { return e2e::is_prompt_mode(input.settings()); }))
        << "the input terminal in the line editor's mode";
}

// The terminal on the standard descriptors, but another user's and not the
// program's controlling one (it has none), as `su nobody -c fatores` leaves
// it: the program may not open it anew, by its name or through /proc. It
// edits its lines on the descriptors it was given, runs straight through
// without a key wait, and ends when the terminal hangs up.
class AnotherUsersTerminal : public LineEditing {
protected:
    void SetUp() override {
        if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0 || ::access("/usr/bin/setsid", X_OK) != 0 ||
            !e2e::others_may_run(FATORES_BINARY))
            GTEST_SKIP() << "needs root, setsid, setpriv, and the program where others may run it";
        start({"/usr/bin/setsid", "-w", "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
               FATORES_BINARY});
        // setsid forks first: until then the program is not there to find.
        ASSERT_TRUE(terminal().wait_until([&] { return (program_ = e2e::only_child_of(terminal().pid())) > 0; }));
    }
    // A program that never read its terminal would outlive it.
    void TearDown() override {
        if (program_ > 0 && PtyTerminal::state_of(program_) != '?') ::kill(program_, SIGKILL);
    }
    pid_t program_ = -1;
};

TEST_F(AnotherUsersTerminal, EditsTheLineOnItAndRunsWithoutAKeyWait) {
    terminal().type("12");
    ASSERT_TRUE(terminal().wait_until([&] { return terminal().line(4) == prompt + "12"; })) << terminal().screen();
    terminal().type("\r");
    ASSERT_TRUE(terminal().wait_until([&] {
        return terminal().line(8).starts_with(e2e::summary_of_12) && e2e::at_prompt(terminal(), 11);
    })) << terminal().screen();
    terminal().type("0\r");
    const int status = terminal().wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(terminal().differences_from_start(), "");
}

TEST_F(AnotherUsersTerminal, EndsWhenTheTerminalHangsUp) {
    terminal().type("12");
    ASSERT_TRUE(terminal().wait_until([&] { return terminal().line(4) == prompt + "12"; })) << terminal().screen();
    terminal().hang_up();
    EXPECT_TRUE(terminal().wait_until([&] {
        const char state = PtyTerminal::state_of(program_);
        return state == '?' || state == 'Z';  // reaped already, or ended
    })) << PtyTerminal::describe(program_);
}

// Output stopped by Ctrl+S holds the echo of a key typed meanwhile. The
// shared description waits, and a write to it would hold off the program's
// end until Ctrl+Q: a kill's, taken at the wait, which starts the output
// again and switches Readline's modes off; and a fault's, whose handler
// only gives the settings back, dropping the modes' sequences that the
// stopped output does not take.
struct HeldOutputRow {
    const char* name;
    int signal;
    bool modes_given_back;
    friend void PrintTo(const HeldOutputRow& row, std::ostream* os) { *os << row.name; }
};

class AnotherUsersTerminalHeldByCtrlS : public AnotherUsersTerminal,
                                        public ::testing::WithParamInterface<HeldOutputRow> {};

TEST_P(AnotherUsersTerminalHeldByCtrlS, EndsOnTheSignal) {
    terminal().type("12");
    ASSERT_TRUE(terminal().wait_until([&] { return terminal().line(4) == prompt + "12"; })) << terminal().screen();
    // The keys reach the terminal's line discipline some time after they
    // are typed, not at once: that the program has read the 3 shows that
    // Ctrl+S, typed first, has stopped the output.
    const long long read_before = PtyTerminal::bytes_read(program_);
    terminal().type("\x13");  // Ctrl+S
    terminal().type("3");
    ASSERT_TRUE(terminal().wait_until([&] {
        return PtyTerminal::bytes_read(program_) > read_before && terminal().unread_input() == 0 &&
               PtyTerminal::state_of(program_) == 'S';
    })) << PtyTerminal::describe(program_);
    ::kill(program_, GetParam().signal);
    ASSERT_TRUE(terminal().wait_until([&] {
        const char state = PtyTerminal::state_of(program_);
        return state == '?' || state == 'Z';  // gone, or not yet reaped
    })) << PtyTerminal::describe(program_);
    EXPECT_EQ(terminal().stty(), terminal().stty_at_start()) << "the settings as found";
    if (GetParam().modes_given_back) {
        // Its last words may still be on their way to the screen. (A
        // fault's output stays stopped: nothing more would come through.)
        ASSERT_TRUE(terminal().render_written());
        EXPECT_EQ(terminal().differences_from_start(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, AnotherUsersTerminalHeldByCtrlS,
                         ::testing::Values(HeldOutputRow{"kill_taken_at_the_wait", SIGTERM, true},
                                           HeldOutputRow{"fault_given_back_in_its_handler", SIGSEGV, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A window resized while the job is stopped: wider than the prompt, just as
// wide, or narrower. After fg the line is drawn again under the shell's
// lines and edited in the new width. The shell in the foreground gets the
// resize's SIGWINCH, not the stopped job.
struct StoppedResizeRow {
    const char* name;
    int columns;
    friend void PrintTo(const StoppedResizeRow& row, std::ostream* os) { *os << row.name; }
};

class ResizedWhileStopped : public LineEditing, public ::testing::WithParamInterface<StoppedResizeRow> {};

TEST_P(ResizedWhileStopped, EditsTheLineInTheNewWidthAfterFg) {
    const int columns = GetParam().columns;
    terminal_in_shell_ = std::make_unique<PtyTerminal>(e2e::interactive_shell());
    PtyTerminal& shell = *terminal_in_shell_;
    ASSERT_TRUE(e2e::set_up_shell(shell)) << shell.screen();
    shell.type(std::string(FATORES_BINARY) + "\r");
    ASSERT_TRUE(shell.wait_until([&] { return on_screen(shell, request) && e2e::is_prompt_mode(shell.settings()); }))
        << shell.screen();
    shell.type("2");
    ASSERT_TRUE(shell.wait_until([&] { return on_screen(shell, prompt + "2"); })) << shell.screen();
    const pid_t program = e2e::only_child_of(shell.pid());
    ASSERT_GT(program, 0);

    ::kill(program, SIGTSTP);
    ASSERT_TRUE(e2e::shell_says(shell, "Stopped")) << shell.screen();
    shell.resize(24, columns);
    shell.type("fg\r");
    // The line drawn again starts on the last row that shows the request's
    // start, under the shell's lines.
    int row = 0;
    const auto shows = [&](const std::string& typed, size_t cursor) {
        for (int r = 1; r <= 24; ++r) {
            if (shell.line(r).starts_with(request.substr(0, 16))) row = r;
        }
        return shows_from_row(shell, row, prompt + typed, columns) && cursor_at(shell, row, cursor, columns);
    };
    ASSERT_TRUE(shell.wait_until([&] {
        return shows("2", prompt.size() + 1) && e2e::is_prompt_mode(shell.settings());
    })) << shell.screen();
    EXPECT_GT(row, e2e::row_starting_with(shell, e2e::shell_line("fg"))) << "under fg's command\n" << shell.screen();
    // Ten blanks and a 3 after the 2, and the 2 deleted: the line is laid
    // out in the new width all along.
    const std::string typed = "2" + std::string(10, ' ') + "3";
    shell.type(typed.substr(1));
    ASSERT_TRUE(shell.wait_until([&] { return shows(typed, prompt.size() + typed.size()); })) << shell.screen();
    shell.type(home + del);
    ASSERT_TRUE(shell.wait_until([&] { return shows(typed.substr(1), prompt.size()); })) << shell.screen();
    shell.type("\r");
    ASSERT_TRUE(shell.wait_until([&] {
        return on_screen(shell, "3 Tem  1 Fatores") && e2e::is_key_wait_mode(shell.settings());
    })) << shell.screen();
}

// The cases are laid out by hand, one row a case. The prompt is 32 wide.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Resizes, ResizedWhileStopped,
                         ::testing::Values(StoppedResizeRow{"wider_than_the_prompt", 40},
                                           StoppedResizeRow{"as_wide_as_the_prompt", 32},
                                           StoppedResizeRow{"narrower_than_the_prompt", 20}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- What reaches the reader ------------------------------------------------

TEST_F(LineEditing, TabCompletesNothingAndListsNothing) {
    const scratch::Folder folder("fatores-edit");
    std::ofstream(folder.file("1234-numeros.txt")) << "x";
    start({"/bin/sh", "-c", "cd '" + folder.path() + "' && exec " + FATORES_BINARY});
    terminal().type("1\t\t");
    terminal().type("\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "1 Tem  0 Fatores")) << terminal().screen();
    EXPECT_FALSE(on_screen(terminal(), "1234")) << terminal().screen();
}

// Tab is a blank between two numbers, not a key that completes or vanishes:
// "1<Tab>2" is two cycles, 1 and then 2.
TEST_F(LineEditing, TabInsertsABlankBetweenNumbers) {
    start();
    terminal().type("1\t2\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "1 Tem  0 Fatores")) << terminal().screen();
    terminal().type("x");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "2 Tem  1 Fatores Logo, eh primo")) << terminal().screen();
    terminal().type("x");
    ASSERT_TRUE(e2e::wait_for_prompt(terminal())) << terminal().screen();
    type_zero_and_expect_clean_exit();
}

// An empty line (Enter alone, or blanks) is not kept: Up after 12, an empty
// line and 7 goes from 7 straight to 12.
TEST_F(LineEditing, EmptyLinesAreNotKeptForUp) {
    start();
    terminal().type("12\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "12 Tem  3 Fatores")) << terminal().screen();
    next_cycle();
    terminal().type("\r");
    terminal().type("   \r");
    terminal().type("7\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "7 Tem  1 Fatores Logo, eh primo")) << terminal().screen();
    next_cycle();
    terminal().type(up + up);
    ASSERT_TRUE(terminal().wait_until([&] { return terminal().line(4) == prompt + "12"; })) << terminal().screen();
    terminal().type(ctrl_u + "0\r");
    expect_exit_status(0);
}

TEST_F(LineEditing, BracketedPasteOfTwoNumbersGivesTwoCycles) {
    start();
    terminal().type("\x1b[200~12 7\x1b[201~");
    ASSERT_TRUE(terminal().wait_until([&] { return terminal().line(4) == prompt + "12 7"; })) << terminal().screen();
    terminal().type("\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "12 Tem  3 Fatores")) << terminal().screen();
    terminal().type("x");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "7 Tem  1 Fatores Logo, eh primo")) << terminal().screen();
}

TEST_F(LineEditing, OutputToAFileHoldsTheTranscriptAlone) {
    const scratch::Folder folder("fatores-edit");
    e2e::PtyOptions options;
    options.output_path = folder.file("transcript");
    terminal_in_shell_ = std::make_unique<PtyTerminal>(std::vector<std::string>{FATORES_BINARY}, options);
    PtyTerminal& terminal = *terminal_in_shell_;
    ASSERT_TRUE(terminal.wait_until([&] { return e2e::is_prompt_mode(terminal.settings()); }));
    // The echo of the editing goes to the terminal.
    terminal.type("15" + left + backspace + "1");
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.line(1) == "15"; })) << terminal.screen();
    terminal.type("\r");
    ASSERT_TRUE(terminal.wait_until([&] { return e2e::is_key_wait_mode(terminal.settings()); }));
    terminal.type("x");
    ASSERT_TRUE(terminal.wait_until([&] { return e2e::is_prompt_mode(terminal.settings()); }));
    terminal.type("0\r");
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::ifstream file(options.output_path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string& cycle_prompt = transcript::prompt;
    EXPECT_EQ(text.str(), cycle_prompt + "\nDecompondo o numero....  3  5  \n\n15 Tem  2 Fatores" + cycle_prompt);
}

// ---- Characters and terminals -----------------------------------------------

TEST_F(LineEditing, AMultibyteCharacterIsDeletedAsOne) {
    start({"/usr/bin/env", "LC_ALL=C.UTF-8", FATORES_BINARY});
    terminal().type("5\xc3\xa9" + backspace + "\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "5 Tem  1 Fatores Logo, eh primo")) << terminal().screen();
}

TEST_F(LineEditing, ALetterBeyondAsciiIsStillNoNumber) {
    start({"/usr/bin/env", "LC_ALL=C.UTF-8", FATORES_BINARY});
    terminal().type("\xc3\xa9\r");
    ASSERT_TRUE(terminal().wait_until([&] { return on_screen(terminal(), "Entrada invalida"); }))
        << terminal().screen();
}

class PlainTerminals : public LineEditing, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(PlainTerminals, RunTheDialogue) {
    std::vector<std::string> argv = GetParam();
    argv.emplace_back(FATORES_BINARY);
    start(argv);
    terminal().type("12\r");
    ASSERT_TRUE(e2e::wait_for_summary(terminal(), "12 Tem  3 Fatores")) << terminal().screen();
    next_cycle();
    type_zero_and_expect_clean_exit();
}

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Term, PlainTerminals,
                         ::testing::Values(std::vector<std::string>{"/usr/bin/env", "TERM=dumb"},
                                           std::vector<std::string>{"/usr/bin/env", "-u", "TERM"}),
                         [](const auto& info) { return info.index == 0 ? std::string("dumb") : std::string("unset"); });
// clang-format on

}  // namespace
