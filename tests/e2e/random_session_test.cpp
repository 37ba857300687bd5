// SPDX-License-Identifier: GPL-3.0-or-later
// Random, valid sessions at the prompt and the key wait, in a real
// pseudo-terminal: numbers typed with the editing keys, pastes, recalled
// lines, resizes, stops and continues, and every kind of key at the wait. A
// small model of the line editor says what must hold after each step: the
// prompt text intact, the line shown equal to the model's, the number
// decomposed equal to the model's, a result on screen until a key ends its
// wait, and at the end the terminal as found.
//
// Each session is played from a seed. A failure names the seed, the step and
// the steps before it; the same seed plays the same session again:
//
//   FATORES_RANDOM_SEED=17 tests/terminal_tests --gtest_filter='Random*'
//
// FATORES_RANDOM_SESSIONS=N plays the seeds 1 to N instead of the fixed set,
// and FATORES_RANDOM_STEPS=N sets the number of steps of each session.

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "pty_terminal.h"
#include "shell_job.h"
#include "temporary_folder.h"
#include "transcript.h"

namespace {

using e2e::PtyTerminal;

using transcript::exit_hint;
using transcript::request;

// Keys as a terminal in its normal cursor mode sends them.
const std::string left = "\x1b[D", right = "\x1b[C", up = "\x1b[A", down = "\x1b[B";
const std::string home = "\x1b[H", end = "\x1b[F", del = "\x1b[3~", backspace = "\x7f";
const std::string ctrl_a = "\x01", ctrl_e = "\x05", ctrl_k = "\x0b", ctrl_u = "\x15", ctrl_w = "\x17";
const std::string paste_start = "\x1b[200~", paste_end = "\x1b[201~";

// ---- What the sessions play ------------------------------------------------------

// The kinds of step a session is made of.
enum class Step {
    type_characters,    // digits and blanks, one key at a time
    plain_paste,        // the same, written at once
    bracketed_paste,    // between the paste marks
    cursor_key,         // Left, Right, Home, End, Ctrl+A, Ctrl+E
    deleting_key,       // Backspace, Delete, Ctrl+U, Ctrl+K, Ctrl+W
    recall,             // Up and Down on a new line, then Enter
    enter,              // Enter on a line holding one or two numbers
    empty_line,         // Enter on an empty line
    resize,             // a new width for the window, while editing or waiting
    stop_and_continue,  // a stop the program takes, then a continue
    wait_key,           // the key that ends a result's wait
};

// Cases left out of what the sessions play, each by its name, with the
// fault they meet: one of the shell's own, which no program can mend.
// FATORES_RANDOM_KNOWN_FAULTS=1 plays them all, or a list of their names
// (bg_and_fg_typed_together) plays those:
//   bg_and_fg_typed_together: bg and fg typed together. The job stops again
//     in the background at once, and a shell that reads fg before it heard
//     of that stop takes the job for running: it gives it the terminal but
//     no continue, then finds it stopped and reports it so (a few sessions
//     in a hundred). Any job that stops for the terminal meets it, `cat`
//     too.
bool known_fault_played(const std::string& name) {
    static const std::string list = [] {
        const char* value = std::getenv("FATORES_RANDOM_KNOWN_FAULTS");
        return "," + std::string(value != nullptr ? value : "") + ",";
    }();
    return list == ",1," || list.find("," + name + ",") != std::string::npos;
}

const bool bg_and_fg_typed_together = known_fault_played("bg_and_fg_typed_together");

int from_environment(const char* name, int otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : otherwise;
}

// The widths a resize chooses from: FATORES_RANDOM_WIDEST=N plays narrower
// windows only.
constexpr int narrowest_width = 20;
const int widest_width = std::clamp(from_environment("FATORES_RANDOM_WIDEST", 200), narrowest_width, 200);
constexpr size_t longest_line = 40;

// ---- The model ---------------------------------------------------------------------

// The line being edited, as the line editor must hold it, and the lines it
// keeps for Up and Down.
struct LineModel {
    std::string text;
    size_t cursor = 0;
    bool recallable = true;  // nothing typed on this line yet: Up and Down
    std::vector<std::string> history;

    void insert(const std::string& characters) {
        text.insert(cursor, characters);
        cursor += characters.size();
        recallable = false;
    }

    // Applies one editing key as GNU Readline's emacs keys do.
    void apply(const std::string& key) {
        recallable = false;
        if (key == left) {
            if (cursor > 0) --cursor;
        } else if (key == right) {
            if (cursor < text.size()) ++cursor;
        } else if (key == home || key == ctrl_a) {
            cursor = 0;
        } else if (key == end || key == ctrl_e) {
            cursor = text.size();
        } else if (key == backspace) {
            if (cursor > 0) text.erase(--cursor, 1);
        } else if (key == del) {
            if (cursor < text.size()) text.erase(cursor, 1);
        } else if (key == ctrl_u) {  // from the cursor back to the start
            text.erase(0, cursor);
            cursor = 0;
        } else if (key == ctrl_k) {  // from the cursor to the end
            text.erase(cursor);
        } else if (key == ctrl_w) {  // the blank-delimited word before the cursor
            size_t start = cursor;
            while (start > 0 && text[start - 1] == ' ') --start;
            while (start > 0 && text[start - 1] != ' ') --start;
            text.erase(start, cursor - start);
            cursor = start;
        }
    }

    // The line as a number reader takes it: the decimal numbers, or none
    // when the line is not one or two plain numbers below 10^9.
    std::vector<std::int64_t> numbers() const {
        std::istringstream words(text);
        std::vector<std::int64_t> found;
        for (std::string word; words >> word;) {
            if (word.size() > 9 || word[0] == '0' ||
                !std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; }))
                return {};
            found.push_back(std::stoll(word));
        }
        return found.size() <= 2 ? found : std::vector<std::int64_t>{};
    }

    // A line ended: kept for Up and Down (once when it repeats the newest),
    // and a new one begins.
    void end_line() {
        if (!text.empty() && (history.empty() || history.back() != text)) history.push_back(text);
        text.clear();
        cursor = 0;
        recallable = true;
    }
};

// The prime factors of `number`, by plain trial division up to its square
// root: the heading and summary lines the program must show for it.
struct Result {
    std::string heading;
    std::string summary;  // without the blank that ends the prime remark
    bool prime = false;
};

Result result_of(std::int64_t number) {
    std::vector<std::int64_t> factors;
    std::int64_t rest = number;
    for (std::int64_t d = 2; d * d <= rest; ++d) {
        while (rest % d == 0) {
            factors.push_back(d);
            rest /= d;
        }
    }
    if (rest > 1) factors.push_back(rest);
    Result result{"Decompondo o numero....",
                  std::to_string(number) + " Tem  " + std::to_string(factors.size()) + " Fatores"};
    for (const std::int64_t f : factors) result.heading += "  " + std::to_string(f);
    if (factors.size() == 1) result.summary += " Logo, eh primo";
    result.prime = factors.size() == 1;
    return result;
}

// What a terminal `width` columns wide shows of `text` written from the
// first column of an empty row, "\n" sent as a carriage return and a line
// feed: each row as written (trailing blanks kept), and the cursor's column
// from 0, `width` when the last column was written and the next character
// goes to the next row. A tab moves to the next stop of every 8 columns, or
// to the last column when no stop is left on the row, and moves nothing
// after the last column was written.
struct Layout {
    std::vector<std::string> rows{std::string()};
    size_t column = 0;
};

Layout laid_out(const std::string& text, int width) {
    const auto w = static_cast<size_t>(width);
    Layout layout;
    for (const char c : text) {
        if (c == '\n') {
            layout.rows.emplace_back();
            layout.column = 0;
        } else if (c == '\t') {
            if (layout.column == w) continue;
            const size_t stop = std::min(w - 1, (layout.column / 8 + 1) * 8);
            layout.rows.back().resize(stop, ' ');
            layout.column = stop;
        } else {
            if (layout.column == w) {
                layout.rows.emplace_back();
                layout.column = 0;
            }
            layout.rows.back().resize(layout.column, ' ');
            layout.rows.back() += c;
            ++layout.column;
        }
    }
    return layout;
}

// The prompt as a window `width` wide shows it from column 1 of an empty
// row: that row, the exit hint's rows, an empty row and the request's rows.
struct PromptLayout {
    std::vector<std::string> hint;  // the exit hint's rows
    int request_row = 0;            // the request's first row, from 0
    // What stands on the request's rows before the typing, its rows one
    // after the other: the request and the blanks of its tab, up to where
    // the typing starts.
    std::string before_typing;
};

PromptLayout prompt_layout(int width) {
    const Layout hint = laid_out("\n" + exit_hint + "\t\n", width);
    const Layout line = laid_out(request + "\t", width);
    PromptLayout layout;
    layout.hint.assign(hint.rows.begin() + 1, hint.rows.end() - 1);
    layout.request_row = static_cast<int>(hint.rows.size());
    for (size_t i = 0; i + 1 < line.rows.size(); ++i) layout.before_typing += line.rows[i];
    std::string last = line.rows.back();
    last.resize(std::min(line.column, static_cast<size_t>(width)), ' ');
    layout.before_typing += last;
    return layout;
}

// `text` laid out from column 1 of `row` in rows of `width`, as the screen
// shows it (each row without its trailing blanks); the row after it empty.
bool shows_from(const PtyTerminal& terminal, int row, const std::string& text, int width) {
    const auto w = static_cast<size_t>(width);
    const size_t rows = std::max<size_t>(1, (text.size() + w - 1) / w);
    for (size_t i = 0; i < rows; ++i) {
        std::string part = text.substr(std::min(text.size(), i * w), w);
        part.erase(part.find_last_not_of(' ') + 1);
        if (terminal.line(row + static_cast<int>(i)) != part) return false;
    }
    return terminal.line(row + static_cast<int>(rows)).empty();
}

// ---- The driver ---------------------------------------------------------------------

struct Session {
    std::uint32_t seed;
    int steps;
    bool in_shell;  // a job of an interactive bash with job control, else a foreground job alone
};

void PrintTo(const Session& session, std::ostream* os) { *os << "seed " << session.seed; }

class Driver {
public:
    explicit Driver(const Session& session) : session_(session), random_(session.seed), terminal_(start(session)) {}

    // Plays the session; on the first failure, says where and stops.
    void play() {
        if (session_.in_shell) {
            if (!e2e::set_up_shell(terminal_)) return fail("the shell's prompt");
            found_ = terminal_.settings();
            modes_found_ = terminal_.private_modes();
            for (const std::string& word : command(session_.seed))
                command_line_ += (command_line_.empty() ? "" : " ") + word;
            terminal_.type(command_line_ + "\r");
        }
        if (!reach_new_prompt()) return;
        for (step_ = 1; step_ <= session_.steps && !failed_; ++step_) play_one_step();
        if (!failed_) end_session();
    }

private:
    // The program's command: with an inputrc that switches the keypad on,
    // in every other session. Its folder goes when the test program ends.
    static std::vector<std::string> command(std::uint32_t seed) {
        if (seed % 2 != 0) return {FATORES_BINARY};
        static const scratch::Folder folder("fatores-random");
        static const std::string inputrc = [] {
            std::string path = folder.file("inputrc");
            std::ofstream(path) << "set enable-keypad on\n";
            return path;
        }();
        return {"/usr/bin/env", "INPUTRC=" + inputrc, FATORES_BINARY};
    }

    static PtyTerminal start(const Session& session) {
        if (session.in_shell) return PtyTerminal(e2e::interactive_shell());
        e2e::PtyOptions options;
        options.foreground_job = true;  // stops take effect; nobody takes the terminal back
        return PtyTerminal(command(session.seed), options);
    }

    std::uint32_t below(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random_); }
    bool chance(int percent) { return below(100) < static_cast<std::uint32_t>(percent); }

    // Every step played says what it does here first.
    void log(const std::string& what) {
        log_ += "  step " + std::to_string(step_) + ": " + what + "\n";
        key_unseen_ = false;
        reads_after_keys_ = -1;
    }

    void fail(const std::string& what) {
        failed_ = true;
        ADD_FAILURE() << "seed " << session_.seed << ", step " << step_ << ": " << what
                      << "\nreplay with FATORES_RANDOM_SEED=" << session_.seed << "\nsteps:\n"
                      << log_ << PtyTerminal::describe(program()) << "\n"
                      << terminal_.report() << "the last bytes written: " << last_written() << "\n";
    }

    // The end of what was written to the terminal, its control bytes shown
    // as escapes, for failure messages.
    std::string last_written() const {
        const std::string& written = terminal_.recent_output();
        std::string shown;
        for (const char c : written.substr(written.size() - std::min<size_t>(written.size(), 400))) {
            if (c == '\x1b') {
                shown += "\\e";
            } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
                shown += escaped;
            } else {
                shown += c;
            }
        }
        return shown;
    }

    pid_t program() {
        if (!session_.in_shell) return terminal_.pid();
        if (program_ <= 0) program_ = e2e::only_child_of(terminal_.pid());
        return program_;
    }

    int width() const { return width_; }

    // ---- Screen conditions ----

    // The exit hint's rows above the request and the empty row between, as
    // the screen keeps them since the prompt was written.
    bool hint_shown() const {
        const std::vector<std::string> hint = prompt_layout(prompt_width_).hint;
        const int first = edit_row_ - 1 - static_cast<int>(hint.size());
        for (size_t i = 0; i < hint.size(); ++i)
            if (terminal_.line(first + static_cast<int>(i)) != kept(hint[i], prompt_clip_)) return false;
        return terminal_.line(edit_row_ - 1).empty();
    }

    // The line shown after the request equals the model's, with the cursor
    // where the model has it (at a row's end, either side of the wrap, when
    // the line or what stands before it filled that row: on an empty row
    // with nothing before it, the end of the row above is where the cursor
    // stood before the line feed that ended the line before).
    bool line_shown() {
        if (hint_above_ && !hint_shown()) return false;
        const std::string shown = prefix_ + line_.text;
        if (!shows_from(terminal_, edit_row_, shown, width_)) return false;
        const size_t at = prefix_.size() + line_.cursor;
        const int row = edit_row_ + static_cast<int>(at / static_cast<size_t>(width_));
        const int column = static_cast<int>(at % static_cast<size_t>(width_)) + 1;
        if (terminal_.cursor_row() == row && terminal_.cursor_column() == column) return true;
        return at > 0 && column == 1 && terminal_.cursor_row() == row - 1 && terminal_.cursor_column() == width_;
    }

    // The line editor's mode, all typed read, and the editor waiting for
    // the next key in its reading of a key (poll), not in the middle of a
    // key's bytes. A key that changes nothing on the screen has been taken
    // once the program went to sleep again after it: the terminal hands
    // typed bytes on to the program's side a moment after they are written,
    // so that none may be unread yet while the program still sleeps in the
    // poll from before.
    bool editing() {
        return e2e::is_prompt_mode(terminal_.settings(), found_) && terminal_.unread_input() == 0 &&
               PtyTerminal::state_of(program()) == 'S' && PtyTerminal::blocked_in(program()) == SYS_ppoll &&
               (sleeps_before_key_ < 0 || sleeps() > sleeps_before_key_) &&
               (reads_after_keys_ < 0 || bytes_read() >= reads_after_keys_);
    }

    // The bytes the program has read so far, or -1.
    long long bytes_read() { return PtyTerminal::bytes_read(program()); }

    // Types keys for the line editor, which has them all once the program
    // read as many bytes more. The screen cannot always tell: a blank at the
    // end of the line shows nothing, and at a row's end the cursor stands in
    // the last column both before a key that moves it past the row and
    // after it (as far as the model knows). A stop typed then would throw the
    // key away with the rest of the terminal's input.
    void type_keys(const std::string& keys) {
        const long long before = bytes_read();
        reads_after_keys_ = before < 0 ? -1 : before + static_cast<long long>(keys.size());
        terminal_.type(keys);
    }

    // How often the program went to sleep so far (its voluntary context
    // switches), or -1.
    long sleeps() {
        std::ifstream status("/proc/" + std::to_string(program()) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:")) return std::atol(line.c_str() + line.find(':') + 1);
        }
        return -1;
    }

    // The key wait's mode, all typed read, and the wait for the next key
    // without a time limit, not the one that times the rest of a key: Esc at
    // the wait before, followed at once by the next key, would be Alt and
    // that key. After a key, as for editing(), once the program slept again: a
    // result like the one before looks the same on the screen.
    bool waiting_for_a_key() {
        return e2e::is_key_wait_mode(terminal_.settings(), found_) && terminal_.unread_input() == 0 &&
               PtyTerminal::waiting_for_input(program()) && PtyTerminal::polling_without_a_limit(program()) &&
               (sleeps_before_key_ < 0 || sleeps() > sleeps_before_key_);
    }

    // The row of the newest request on the screen, or 0: its first row
    // begins with as much of the request as the window was wide since the
    // prompt was written (a narrower window cut it, or the request wrapped).
    int newest_request_row() const {
        const std::string shown = request.substr(0, static_cast<size_t>(prompt_clip_));
        for (int row = rows_; row >= 1; --row)
            if (terminal_.line(row).starts_with(shown)) return row;
        return 0;
    }

    // A row as the screen keeps it after the window was at its narrowest
    // `clip` since it was written (the terminal cuts rows that no longer
    // fit, and does not join them), without its trailing blanks.
    static std::string kept(const std::string& row, int clip) {
        std::string kept = row.substr(0, std::min(row.size(), static_cast<size_t>(clip)));
        kept.erase(kept.find_last_not_of(' ') + 1);
        return kept;
    }

    // A result shown below the newest request, and the program in its wait.
    bool result_waiting(const Result& result) {
        // In a shell the request may have gone off the top of the screen
        // under the shell's lines; the program clears the screen at every
        // cycle, so that the result is then the only one shown.
        const int request_row = newest_request_row();
        // The heading, each factor followed by two blanks, an empty row and
        // the summary, as written in rows of the width at the time.
        const std::vector<std::string> rows =
            laid_out(result.heading + "  \n\n" + result.summary + (result.prime ? " " : ""), drawn_width_).rows;
        for (int row = request_row + 1; row + static_cast<int>(rows.size()) - 1 <= rows_; ++row) {
            if (!terminal_.line(row).starts_with("Decompondo")) continue;
            for (size_t i = 0; i < rows.size(); ++i)
                if (terminal_.line(row + static_cast<int>(i)) != kept(rows[i], clip_width_)) return false;
            return waiting_for_a_key();
        }
        return false;
    }

    bool reach_new_prompt() {
        // After a clear the prompt starts on row 1, in the pseudo-terminal
        // alone; in a shell, below the shell's lines the first time.
        line_.text.clear();
        line_.cursor = 0;
        prompt_width_ = width_;
        prompt_clip_ = width_;
        const PromptLayout layout = prompt_layout(width_);
        prefix_ = layout.before_typing;
        hint_above_ = true;
        const bool reached = terminal_.wait_until([&] {
            edit_row_ = session_.in_shell ? newest_request_row() : 1 + layout.request_row;
            return edit_row_ > 0 && line_shown() && editing();
        });
        if (!reached) fail("the next prompt, waiting for a line in the editor's mode");
        return reached;
    }

    // Waits until the screen shows the model's line being edited.
    void expect_line(const std::string& what) {
        // A line that grows past the screen's last row scrolls the screen.
        const auto w = static_cast<size_t>(width_);
        const int rows = static_cast<int>((prefix_.size() + line_.text.size()) / w) + 1;
        if (edit_row_ + rows - 1 > rows_) {
            edit_row_ = rows_ - rows + 1;
            hint_above_ = false;
        }
        if (!terminal_.wait_until([&] { return line_shown() && editing(); }))
            fail(what + ": the line shown is not \"" + line_.text + "\" with the cursor at " +
                 std::to_string(line_.cursor));
    }

    // ---- Steps while a line is edited ----

    std::string random_characters(size_t most) {
        std::string characters;
        const size_t count = 1 + below(static_cast<std::uint32_t>(most));
        for (size_t i = 0; i < count; ++i) characters += chance(20) ? ' ' : static_cast<char>('0' + below(10));
        return characters;
    }

    // Room on the screen for the shell's lines of a stop and what follows,
    // and for `extra` rows more.
    bool room_below(int extra = 0) const { return terminal_.cursor_row() <= rows_ - 10 - extra; }

    // The rows `text` takes on the screen at the window's width.
    int rows_of(const std::string& text) const {
        const auto w = static_cast<size_t>(width_);
        return static_cast<int>(std::max<size_t>(1, (text.size() + w - 1) / w));
    }

    // The rows the shell writes for bg and the stop that follows: the
    // command, the job continued, a prompt, and the report of the stop.
    int rows_for_bg() const {
        return 1 + rows_of("[1]+ " + command_line_ + " &") + 1 + rows_of("[1]+  Stopped  " + command_line_);
    }

    // The last row holding `text`, or 0.
    int last_row_holding(const std::string& text) const {
        for (int row = rows_; row >= 1; --row)
            if (terminal_.line(row).find(text) != std::string::npos) return row;
        return 0;
    }

    // The shell reported a stop below `row` and waits for a command: what
    // a user waits for before typing the next.
    bool shell_reported_a_stop_below(int row) const {
        return last_row_holding("Stopped") > row && terminal_.line(terminal_.cursor_row()) == e2e::shell_line() &&
               terminal_.cursor_row() > last_row_holding("Stopped");
    }

    // After bg on `row`, the job stopped again for the terminal, and the
    // shell took the news and waits for a command: it wrote that it
    // continued the job, waits for input again, and has no news of a child
    // pending, read after the job was seen stopped (the stop sends the
    // news). How its report of the stop shows is not looked at: the stop
    // comes at about the time the shell writes its prompt, and a shell that
    // reports stops as they come then writes the report before the prompt,
    // after it, or in the middle of writing it, when a part can be lost.
    bool shell_took_the_stop_after_bg(int row, pid_t job) {
        if (last_row_holding("&") <= row || PtyTerminal::state_of(job) != 'T') return false;
        // Off the processor in its stop: a job shows stopped a moment before
        // it sends the news, and the system call it stopped in is told only
        // once it sleeps, after that.
        if (PtyTerminal::blocked_in(job) < 0) return false;
        const pid_t shell = terminal_.pid();
        return !PtyTerminal::signal_pending(shell, SIGCHLD) && PtyTerminal::waiting_for_input(shell);
    }

    // The last row where fg was typed, or 0.
    int row_of_fg() const {
        for (int row = rows_; row >= 1; --row)
            if (terminal_.line(row).ends_with("fg")) return row;
        return 0;
    }

    void play_one_step() {
        if (waiting_) return play_wait_step();
        std::vector<Step> kinds = {
            Step::type_characters, Step::type_characters,   Step::plain_paste,  Step::bracketed_paste, Step::cursor_key,
            Step::cursor_key,      Step::deleting_key,      Step::deleting_key, Step::enter,           Step::enter,
            Step::resize,          Step::stop_and_continue, Step::empty_line};
        if (line_.recallable && !line_.history.empty()) kinds.push_back(Step::recall);
        const Step kind = kinds[below(static_cast<std::uint32_t>(kinds.size()))];
        const size_t room = longest_line - std::min(longest_line, line_.text.size());
        switch (kind) {
        case Step::type_characters:
        case Step::plain_paste:
        case Step::bracketed_paste: {
            if (room == 0) return play_one_step_of(Step::deleting_key);
            const std::string characters = random_characters(std::min<size_t>(room, 8));
            if (kind == Step::type_characters) {
                log("type \"" + characters + "\"");
                const long long before = bytes_read();
                for (const char c : characters) terminal_.type(std::string(1, c));
                if (before >= 0) reads_after_keys_ = before + static_cast<long long>(characters.size());
            } else if (kind == Step::plain_paste) {
                log("paste \"" + characters + "\"");
                type_keys(characters);
            } else {
                log("bracketed paste \"" + characters + "\"");
                type_keys(paste_start + characters + paste_end);
            }
            line_.insert(characters);
            return expect_line("typed");
        }
        case Step::cursor_key:
        case Step::deleting_key: return play_one_step_of(kind);
        case Step::recall: return recall();
        case Step::enter: return enter();
        case Step::empty_line: return empty_line();
        case Step::resize: return resize();
        case Step::stop_and_continue: return stop_while_editing();
        case Step::wait_key: return;
        }
    }

    void play_one_step_of(Step kind) {
        static const std::vector<std::pair<std::string, const char*>> cursor_keys = {
            {left, "Left"}, {right, "Right"}, {home, "Home"}, {end, "End"}, {ctrl_a, "Ctrl+A"}, {ctrl_e, "Ctrl+E"}};
        static const std::vector<std::pair<std::string, const char*>> deleting_keys = {
            {backspace, "Backspace"}, {del, "Delete"}, {ctrl_u, "Ctrl+U"}, {ctrl_k, "Ctrl+K"}, {ctrl_w, "Ctrl+W"}};
        const auto& keys = kind == Step::cursor_key ? cursor_keys : deleting_keys;
        const auto& [key, name] = keys[below(static_cast<std::uint32_t>(keys.size()))];
        log(name);
        sleeps_before_key_ = sleeps();
        type_keys(key);
        const bool was_recallable = line_.recallable;
        const LineModel before = line_;
        line_.apply(key);
        key_unseen_ = line_.text == before.text && line_.cursor == before.cursor;
        // A key that changes nothing leaves Up and Down to the line, as typed.
        line_.recallable = was_recallable && kind == Step::cursor_key && line_.text.empty();
        expect_line(name);
        sleeps_before_key_ = -1;
    }

    void recall() {
        const auto n = static_cast<std::uint32_t>(line_.history.size());
        const std::uint32_t ups = 1 + below(n);
        const std::uint32_t downs = below(ups);
        std::string keys, names;
        for (std::uint32_t i = 0; i < ups; ++i) keys += up;
        for (std::uint32_t i = 0; i < downs; ++i) keys += down;
        log(std::to_string(ups) + " Up, " + std::to_string(downs) + " Down, then Enter");
        type_keys(keys);
        line_.text = line_.history[n - ups + downs];
        line_.cursor = line_.text.size();
        expect_line("recalled");
        if (!failed_) submit();
    }

    // Enter on a line of one or two numbers; a line that is not one is cut
    // and a number typed first.
    void enter() {
        if (line_.numbers().empty()) {
            const std::string number = std::to_string(1 + below(chance(10) ? 999999999u : 99999u));
            log("End, Ctrl+U, type " + number);
            type_keys(ctrl_e + ctrl_u + number);
            line_.apply(ctrl_e);
            line_.apply(ctrl_u);
            line_.insert(number);
            expect_line("a number typed on a cut line");
            if (failed_) return;
        }
        log("Enter");
        submit();
    }

    void submit() {
        const std::vector<std::int64_t> numbers = line_.numbers();
        terminal_.type("\r");
        line_.end_line();
        pending_.assign(numbers.begin(), numbers.end());
        expect_next_result();
    }

    void empty_line() {
        if (!line_.text.empty()) return;
        // After a prompt that fills its last row to the end, the editor has
        // put the cursor at the start of the next row already, where the
        // next line starts too: nothing on the screen would tell that the
        // Enter was taken before the next key is typed.
        const auto w = static_cast<size_t>(width_);
        if (!prefix_.empty() && prefix_.size() % w == 0) return;
        log("Enter on an empty line");
        terminal_.type("\r");
        edit_row_ += static_cast<int>(std::max<size_t>(1, (prefix_.size() + w - 1) / w));
        // The next line is edited on the next row, after no request.
        prefix_.clear();
        hint_above_ = false;
        expect_line("an empty line");
    }

    void resize() {
        width_ = narrowest_width + static_cast<int>(below(widest_width - narrowest_width + 1));
        log("resize to " + std::to_string(width_) + " columns");
        // All the program wrote before is drawn in the old width first: a
        // redraw that leaves the screen as it was (after a continue) may
        // still be on its way when the step before is seen done.
        terminal_.render_written();
        terminal_.resize(rows_, width_);
        clip_width_ = std::min(clip_width_, width_);
        prompt_clip_ = std::min(prompt_clip_, width_);
        if (waiting_) {
            if (!terminal_.wait_until([&] { return result_waiting(current_); }))
                fail("the result after a resize during its wait");
        } else {
            expect_line("after a resize");
        }
    }

    // Stopped: the terminal as found. Continued: the line or the wait as before.
    bool stopped_as_found(const std::string& how) {
        const pid_t job = program();
        const int row = terminal_.cursor_row();  // as the screen was before the stop
        if (!terminal_.wait_until([&] { return PtyTerminal::state_of(job) == 'T'; })) {
            fail(how + ": the program did not stop");
            return false;
        }
        if (session_.in_shell && !terminal_.wait_until([&] { return shell_reported_a_stop_below(row); })) {
            fail(how + ": the shell did not report the stop");
            return false;
        }
        // All it wrote before it stopped is on the screen now.
        terminal_.render_written();
        const std::string differences = terminal_.differences_from(found_, modes_found_);
        if (!differences.empty()) {
            fail(how + ": stopped, the terminal is not as found:\n" + differences);
            return false;
        }
        return true;
    }

    // A stop typed just after a key that changed nothing on the screen is
    // not played: the terminal throws away what is unread when the stop is
    // typed, and whether the key was read before cannot be told.
    void stop_while_editing() {
        if (key_unseen_) return;
        if (session_.in_shell) return stop_in_the_shell();
        const pid_t job = program();
        const bool typed = chance(50);
        const int stop = chance(30) ? SIGSTOP : SIGTSTP;
        log(std::string(typed && stop == SIGTSTP ? "Ctrl+Z" : stop == SIGSTOP ? "SIGSTOP" : "SIGTSTP") + ", SIGCONT");
        if (typed && stop == SIGTSTP) {
            terminal_.type("\x1a");
        } else {
            ::kill(job, stop);
        }
        if (stop == SIGTSTP && !stopped_as_found("a stop while editing")) return;
        if (stop == SIGSTOP && !terminal_.wait_until([&] { return PtyTerminal::state_of(job) == 'T'; }))
            return fail("SIGSTOP did not stop the program");
        ::kill(job, SIGCONT);
        // Drawn again in place: nobody wrote on the screen meanwhile.
        expect_line("continued");
    }

    // The line's first row when fg was echoed before the shell's lines for
    // bg: the line is the last thing on the screen, under them and fg's
    // command on `fg_row`.
    int row_under_bg_lines(int fg_row) const {
        const std::string shown = prefix_ + line_.text;
        int last = rows_;
        while (last > fg_row && terminal_.line(last).empty()) --last;
        const bool blank = shown.find_first_not_of(' ') == std::string::npos;
        return blank ? last + 1 : last - rows_of(shown) + 1;
    }

    // Ctrl+Z, then fg, or bg and then fg.
    void stop_in_the_shell() {
        const bool through_bg = chance(50);
        if (!room_below(through_bg ? rows_for_bg() : 0)) return;
        const pid_t job = program();
        log(through_bg ? "Ctrl+Z, bg, fg" : "Ctrl+Z, fg");
        terminal_.type("\x1a");
        if (!stopped_as_found("Ctrl+Z")) return;
        if (through_bg) {
            const int row = terminal_.cursor_row();
            terminal_.type("bg\r");
            // In the background it stops again at once, for the terminal;
            // fg comes after the shell took the news of that stop.
            if (!bg_and_fg_typed_together &&
                !terminal_.wait_until([&] { return shell_took_the_stop_after_bg(row, job); })) {
                return fail("bg: the job did not stop for the terminal");
            }
        }
        terminal_.type("fg\r");
        // The line is drawn whole again under the shell's lines: its
        // command after fg.
        hint_above_ = false;
        size_t output_at_fg = terminal_.output_taken();
        bool fg_again = false;
        if (!terminal_.wait_until([&] {
                if (through_bg && !fg_again && stopped_again_after_fg(job, output_at_fg)) {
                    log("fg again, the shell having found the job stopped");
                    fg_again = true;
                    output_at_fg = terminal_.output_taken();
                    terminal_.type("fg\r");
                    return false;
                }
                return drawn_again_after_fg(through_bg);
            }))
            fail("fg: the line drawn again, whole, under the shell's");
    }

    // After fg, the line drawn again under the shell's lines, and the editor
    // waiting for a key there.
    bool drawn_again_after_fg(bool through_bg) {
        const int fg_row = row_of_fg();
        if (fg_row == 0) return false;
        edit_row_ =
            through_bg && bg_and_fg_typed_together ? row_under_bg_lines(fg_row) : fg_row + 1 + rows_of(command_line_);
        return edit_row_ > fg_row && line_shown() && editing();
    }

    // The shell, having taken the job continued by bg for running yet, gave
    // it the terminal without a continue and reported it stopped, after its
    // echo of the job's command for fg (a report of the stop in the
    // background may still come before that echo): the shell's own race, the
    // one of bg_and_fg_typed_together, met now and then after a bg seen done.
    // A user types fg again.
    bool stopped_again_after_fg(pid_t job, size_t output_at_fg) const {
        if (PtyTerminal::state_of(job) != 'T') return false;
        const std::string written = terminal_.written_since(output_at_fg);
        const size_t echo = written.find(command_line_ + "\r\n");
        return echo != std::string::npos && written.find("Stopped", echo) != std::string::npos;
    }

    // ---- The results and their waits ----

    void expect_next_result() {
        current_ = result_of(pending_.front());
        pending_.pop_front();
        drawn_width_ = width_;
        clip_width_ = width_;
        waiting_ = true;
        // The screen of the next result is the one before when both are of
        // the same number: the clear between them shows only in the output.
        if (!terminal_.wait_until(
                [&] { return terminal_.output_taken() > output_before_key_ && result_waiting(current_); }))
            fail("the result \"" + current_.summary + "\" waiting for a key");
    }

    void play_wait_step() {
        const int choice = static_cast<int>(below(10));
        if (choice == 0) return resize();
        if (choice == 1) return stop_during_the_wait();
        end_the_wait();
    }

    void stop_during_the_wait() {
        if (session_.in_shell && !room_below()) return end_the_wait();
        const pid_t job = program();
        log("SIGTSTP during the wait");
        ::kill(job, SIGTSTP);
        if (!stopped_as_found("a stop during the wait")) return;
        if (session_.in_shell) {
            log("fg");
            terminal_.type("fg\r");
        } else {
            log("SIGCONT");
            ::kill(job, SIGCONT);
        }
        if (!terminal_.wait_until([&] { return result_waiting(current_); }))
            fail("continued, the result still waiting for its key");
    }

    void end_the_wait() {
        std::vector<std::pair<std::string, const char*>> keys = {{"x", "x"},
                                                                 {"7", "a digit"},
                                                                 {"\r", "Enter"},
                                                                 {" ", "Space"},
                                                                 {up, "Up"},
                                                                 {"\x1bOP", "F1"},
                                                                 {del, "Delete"},
                                                                 {"\x1bx", "Alt+x"},
                                                                 {"\x1b", "Esc"},
                                                                 {"\x03", "Ctrl+C"},
                                                                 {"\x13", "Ctrl+S"},
                                                                 {"\x1a", "Ctrl+Z"},
                                                                 {std::string(1, '\0'), "a NUL byte"}};
        const auto& [key, name] = keys[below(static_cast<std::uint32_t>(keys.size()))];
        log(std::string("at the wait: ") + name);
        output_before_key_ = terminal_.output_taken();
        // The next result may look like this one: it is seen once the
        // program slept again after the key.
        sleeps_before_key_ = sleeps();
        terminal_.type(key);
        waiting_ = false;
        if (!pending_.empty()) {
            expect_next_result();
        } else {
            reach_new_prompt();
        }
        sleeps_before_key_ = -1;
    }

    // ---- The end ----

    void end_session() {
        ++step_;
        while (waiting_ && !failed_) end_the_wait();
        if (failed_) return;
        const int how = static_cast<int>(below(3));
        int expected_signal = 0;
        if (how == 0) {
            log("End, Ctrl+U, 0, Enter");
            terminal_.type(ctrl_e + ctrl_u + "0\r");
        } else if (how == 1) {
            log("End, Ctrl+U, Ctrl+D");
            terminal_.type(ctrl_e + ctrl_u + "\x04");
        } else {
            log("Ctrl+C");
            terminal_.type("\x03");
            expected_signal = SIGINT;
        }
        if (session_.in_shell) {
            const pid_t job = program();
            if (!terminal_.wait_until([&] {
                    return PtyTerminal::state_of(job) == '?' &&
                           terminal_.line(terminal_.cursor_row()) == e2e::shell_line();
                })) {
                return fail("the shell's prompt after the end");
            }
            terminal_.type("echo status=$?\r");
            const std::string status = expected_signal == 0 ? "status=0" : "status=130";
            if (!e2e::shell_says(terminal_, status)) return fail("the shell's report of the end: " + status);
        } else {
            const int status = terminal_.wait_for_exit();
            const bool as_expected = expected_signal == 0 ? WIFEXITED(status) && WEXITSTATUS(status) == 0
                                                          : WIFSIGNALED(status) && WTERMSIG(status) == expected_signal;
            if (!as_expected) return fail("the exit status " + std::to_string(status));
        }
        const std::string differences = terminal_.differences_from(found_, modes_found_);
        if (!differences.empty()) fail("at the end, the terminal is not as found:\n" + differences);
    }

    Session session_;
    std::mt19937 random_;
    PtyTerminal terminal_;
    struct termios found_ = e2e::new_terminal_settings();
    e2e::PrivateModes modes_found_ = terminal_.private_modes_at_start();
    pid_t program_ = -1;
    std::string command_line_;  // the program's command, as the shell was told it
    int rows_ = 24;
    int width_ = 80;
    int drawn_width_ = 80;  // the width the current result was written in
    int clip_width_ = 80;   // the narrowest width since
    int step_ = 0;
    bool failed_ = false;
    std::string log_;
    LineModel line_;
    int edit_row_ = 4;
    int prompt_width_ = 80;   // the width the newest prompt was written in
    int prompt_clip_ = 80;    // the narrowest width since
    std::string prefix_;      // what stands before the line on its rows
    bool hint_above_ = true;  // the exit hint two rows above it
    bool waiting_ = false;
    bool key_unseen_ = false;  // the last key typed changed nothing on the screen
    Result current_;
    std::deque<std::int64_t> pending_;
    size_t output_before_key_ = 0;     // the output taken before the key that ended the last wait
    long sleeps_before_key_ = -1;      // the program's sleeps before a key that may change nothing, or -1
    long long reads_after_keys_ = -1;  // the program's bytes read once it took the keys typed, or -1
};

// ---- The sessions played ---------------------------------------------------------------

std::vector<Session> sessions(bool in_shell) {
    const int steps = from_environment("FATORES_RANDOM_STEPS", 40);
    std::vector<Session> all;
    if (const int seed = from_environment("FATORES_RANDOM_SEED", 0); seed > 0) {
        all.push_back({static_cast<std::uint32_t>(seed), steps, in_shell});
        return all;
    }
    const int count = from_environment("FATORES_RANDOM_SESSIONS", 8);
    for (int seed = 1; seed <= count; ++seed) all.push_back({static_cast<std::uint32_t>(seed), steps, in_shell});
    return all;
}

class RandomSession : public ::testing::TestWithParam<Session> {};

TEST_P(RandomSession, HoldsTheModelAfterEveryStep) { Driver(GetParam()).play(); }

INSTANTIATE_TEST_SUITE_P(Alone, RandomSession, ::testing::ValuesIn(sessions(false)),
                         [](const auto& info) { return "seed_" + std::to_string(info.param.seed); });
INSTANTIATE_TEST_SUITE_P(InAShell, RandomSession, ::testing::ValuesIn(sessions(true)),
                         [](const auto& info) { return "seed_" + std::to_string(info.param.seed); });

}  // namespace
