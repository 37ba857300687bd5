// SPDX-License-Identifier: GPL-3.0-or-later
// Standard input from a terminal, a line at a time from GNU Readline, so that
// the number being typed can be edited and earlier lines brought back. The
// dialogue has already written the prompt; Readline is told so and given the
// text that line shows, which it draws again when it redraws the line.
//
// Readline runs through its callback interface: the program's own wait
// tells when a key came, and hands Readline the byte. Readline's own signal
// handling is off; stops, continues, deaths and resizes come from the wait
// and are dealt with here through Readline's documented calls for them.
//
// Control sequences Readline switches on with its mode, which it writes
// itself on the normal path, and which a fault's handler writes when
// nothing else can, each only when Readline switches that mode on:
//   CSI ? 2004 l   bracketed paste off
//   rmkx           the keypad and cursor keys back to their normal codes
//   rmm            the meta key off (terminfo)

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdio_ext.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <readline/history.h>
#include <readline/readline.h>

#include "prompt_text.h"
#include "standard_input.h"
#include "terminal.h"
#include "wait.h"

namespace console::posix {
namespace {

constexpr char bracketed_paste_off[] = "\x1b[?2004l";

// The terminal the line is edited on: standard input.
int editing_fd() { return ::fileno(rl_instream); }

bool variable_on(const char* name) {
    const char* value = rl_variable_value(name);
    return value != nullptr && std::strcmp(value, "on") == 0;
}

// A terminal capability as Readline knows it, without its padding delays
// ("$<5>"), which only tputs() understands.
std::string capability(const char* name) {
    const char* value = rl_get_termcap(name);
    std::string text = value != nullptr ? value : "";
    for (size_t delay = text.find("$<"); delay != std::string::npos; delay = text.find("$<", delay)) {
        const size_t end = text.find('>', delay);
        if (end == std::string::npos) break;
        text.erase(delay, end + 1 - delay);
    }
    return text;
}

// Readline lays the prompt out in rows of the width it knows when the
// prompt is handed over, and again on a resize only when the window became
// narrower than the prompt. In a window just as wide as the prompt, the
// layout of a wider window has the line go on from the prompt's row: its
// first character is drawn there, past the row's end, where the terminal
// wraps it, and the rest a row too low. Here the window's width is learnt
// and the prompt handed over again, laid out in it; false when the width
// is the one Readline knew.
bool learn_the_window_width() {
    int rows = 0;
    int columns_known = 0;
    rl_get_screen_size(&rows, &columns_known);
    rl_reset_screen_size();
    int columns = 0;
    rl_get_screen_size(&rows, &columns);
    // Not while Readline shows a prompt of its own (a search's).
    if (rl_prompt != nullptr && rl_display_prompt == rl_prompt) {
        const std::string prompt = rl_prompt;
        rl_set_prompt(prompt.c_str());
    }
    return columns != columns_known;
}

// Draws the prompt and the line again: `below` on the cursor's screen line,
// from its start (the shell wrote its lines under the edited one and left
// the cursor on a new line), `over` the edited line from its first screen
// row (nobody wrote since).
void draw_line_again(Redraw where) {
    if (where == Redraw::over) {
        rl_clear_visible_line();
    } else {
        std::fputc('\r', rl_outstream);
    }
    // While stopped, the window's resizes went to the shell.
    learn_the_window_width();
    rl_forced_update_display();
}

// Nothing is completed and nothing listed, whatever key is bound to it.
char** no_completion(const char*, int, int) {
    rl_attempted_completion_over = 1;
    return nullptr;
}

char* no_completion_entry(const char*, int) { return nullptr; }

// Whether standard output is a pipe (or a socket, as some shells make
// pipes): its reader may show the transcript on the terminal, as `tee` does.
bool output_is_pipe() {
    struct stat output {};
    return ::fstat(STDOUT_FILENO, &output) == 0 && (S_ISFIFO(output.st_mode) || S_ISSOCK(output.st_mode));
}

// Waits until the reader of the pipe on standard output has taken all that
// was written, so that a prompt it shows is on the terminal before anything
// is echoed after it; at most a second, for a reader that does not read.
void wait_until_the_pipe_is_read() {
    for (int waited = 0; waited < 1000; ++waited) {
        int pending = 0;
        if (::ioctl(STDOUT_FILENO, FIONREAD, &pending) != 0 || pending == 0) return;
        const Event event = wait_for(-1, 0, 1);
        if (event.what != Happened::timeout) the_terminal().respond(event);
    }
}

// The line editor: Readline's state is the process's, so there is one, and
// Readline's hooks reach it through `editor`.
class LineEditor final : public Responder {
public:
    explicit LineEditor(bool output_is_terminal);
    ~LineEditor() override;
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    // One line, the prompt `prompt` on the screen already; nothing at the
    // end of input.
    std::optional<std::string> read_line(const std::string& prompt);

    FILE* echo() const { return echo_; }

    // ---- Readline's hooks ----
    int getc();
    int input_available();
    void prepare(int meta_flag);
    void end_the_mode();
    int note_meta_key();
    void line_ended(char* typed);
    ssize_t write_echo(const char* data, size_t size);

    // ---- The responses of the line editor's mode ----
    void give_back() override;
    bool stop() override { return stop_here(); }
    bool take_again() override;
    void set_mode_again() override;
    [[noreturn]] void die(int signal_number) override;
    void resize() override;
    void redraw(Redraw where) override { redraw_pending_ = where; }
    bool continued_by_the_shell() override { return posix::continued_by_the_shell(); }

    // The line feeds written to the echo stream so far, and their count when
    // the last key was read: a line ended without one was left on its row.
    unsigned long long echo_line_feeds = 0;
    unsigned long long line_feeds_at_last_key = 0;

private:
    void learn_modes();
    void take_deferred();
    bool read_a_byte();

    int key_reader_ = -1;            // the terminal, a description of the program's own that never waits
    bool key_reader_waits_ = false;  // or else a shared one, whose reads wait
    int echo_fd_ = -1;               // where Readline echoes, the same
    bool echo_waits_ = false;        // or else a shared one, whose writes wait
    FILE* echo_ = nullptr;
    std::string modes_off_;  // the sequences that switch Readline's modes off
    std::string modes_on_;   // and on again
    bool paste_on_ = false;  // whether the line being edited has bracketed paste on
    bool given_back_for_stop_ = false;
    // Readline's settings are on the terminal: from just before it sets
    // them until it has given the settings found back. It writes its modes'
    // sequences after setting them and before giving them back, so a death
    // may come in either write.
    bool settings_on_ = false;
    int meta_flag_ = 0;                     // what Readline last prepared the terminal with
    int next_byte_ = -1;                    // the byte the wait read for Readline, or -1
    bool at_the_end_ = false;               // the terminal gave its end
    Redraw redraw_pending_ = Redraw::none;  // how the line is drawn again before the next wait
    std::vector<Event> deferred_;           // what came while Readline wrote
    bool line_done_ = false;
    char* typed_ = nullptr;
};

LineEditor* editor = nullptr;

int editor_getc(FILE*) { return editor->getc(); }
int editor_input_available() { return editor->input_available(); }
void editor_prepare(int meta_flag) { editor->prepare(meta_flag); }
void editor_end_the_mode() { editor->end_the_mode(); }
int editor_note_meta_key() { return editor->note_meta_key(); }
void editor_line_ended(char* typed) { editor->line_ended(typed); }
ssize_t editor_write_echo(void*, const char* data, size_t size) { return editor->write_echo(data, size); }
int editor_close_echo(void*) { return 0; }

// A copy of the standard descriptor `fd`, above the standard ones, for a
// terminal of which the program may open no description of its own:
// another user's that is not its controlling one, as `su nobody -c fatores`
// leaves it. The copy shares the shell's description, which must not be
// made non-blocking, so its reads and writes may wait; -1 when `fd` does not
// allow `access` (O_RDONLY, O_WRONLY).
int shared_copy(int fd, int access) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ((flags & O_ACCMODE) != O_RDWR && (flags & O_ACCMODE) != access)) return -1;
    return ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
}

// Where Readline echoes and redraws: the terminal standard input is, also
// when standard output goes elsewhere, so that nothing but the transcript
// reaches standard output.
int open_echo(bool output_is_terminal) {
    const int terminal = output_is_terminal ? STDOUT_FILENO : STDIN_FILENO;
    int fd = open_own_description(terminal, O_WRONLY | O_NONBLOCK);
    if (fd < 0) fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) fd = shared_copy(terminal, O_WRONLY);
    if (fd < 0) fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    return fd;
}

LineEditor::LineEditor(bool output_is_terminal) {
    editor = this;
    // A character of several bytes moves and is deleted as one.
    std::setlocale(LC_CTYPE, "");
    rl_readline_name = "fatores";  // for $if blocks in ~/.inputrc
    rl_instream = stdin;
    key_reader_ = open_own_description(STDIN_FILENO, O_RDONLY | O_NONBLOCK);
    if (key_reader_ < 0) {
        key_reader_ = shared_copy(STDIN_FILENO, O_RDONLY);
        key_reader_waits_ = key_reader_ >= 0;
    }
    echo_fd_ = open_echo(output_is_terminal);
    if (echo_fd_ >= 0) {
        echo_waits_ = (::fcntl(echo_fd_, F_GETFL) & O_NONBLOCK) == 0;
        const cookie_io_functions_t functions = {nullptr, editor_write_echo, nullptr, editor_close_echo};
        echo_ = ::fopencookie(nullptr, "w", functions);
    }
    if (echo_ != nullptr) rl_outstream = echo_;
    rl_catch_signals = 0;
    rl_catch_sigwinch = 0;
    rl_change_environment = 0;
    // Readline reads each byte through getc: the one the wait read, or the
    // rest of a character of several bytes, waited for at the wait.
    rl_getc_function = editor_getc;
    // Readline looks for more input within a time of its own (the rest of
    // a key sequence: vi's Escape waits keyseq-timeout), with a select()
    // where the signals are held: a kill would wait the time out. It looks
    // through the wait instead.
    rl_input_available_hook = editor_input_available;
    // Readline's own set-up of the terminal, wrapped so that the owner of
    // the terminal knows the mode it makes and the settings it found.
    rl_prep_term_function = editor_prepare;
    rl_deprep_term_function = editor_end_the_mode;
    rl_startup_hook = editor_note_meta_key;
    rl_attempted_completion_function = no_completion;
    rl_completion_entry_function = no_completion_entry;
    rl_initialize();            // reads the user's key bindings
    rl_inhibit_completion = 1;  // Tab inserts itself, a blank for the reader
    using_history();
}

LineEditor::~LineEditor() {
    clear_history();
    if (key_reader_ >= 0) ::close(key_reader_);
    if (echo_ != nullptr) {
        rl_outstream = stdout;
        std::fclose(echo_);
    }
    if (echo_fd_ >= 0) ::close(echo_fd_);
    editor = nullptr;
}

// The modes Readline switches on as it prepares the terminal, from the
// user's settings and the terminal's capabilities as it reads them:
// bracketed paste and the keypad's application codes.
void LineEditor::learn_modes() {
    modes_off_.clear();
    modes_on_.clear();
    paste_on_ = variable_on("enable-bracketed-paste");
    if (paste_on_) {
        modes_off_ += bracketed_paste_off;
        modes_on_ += "\x1b[?2004h";
    }
    if (variable_on("enable-keypad")) {
        modes_off_ += capability("ke");
        modes_on_ += capability("ks");
    }
}

// Readline's terminal set-up, from the settings the terminal has in the
// foreground (read in the background, they would be the shell's own).
void LineEditor::prepare(int meta_flag) {
    meta_flag_ = meta_flag;
    const int fd = editing_fd();
    // Stopped here until the shell brought the job to the foreground, the
    // prompt written before stands above the shell's lines: the line starts
    // again under them.
    const bool in_background = !in_foreground(fd);
    const bool came_to_the_foreground = wait_for_foreground(fd);
    if (came_to_the_foreground && in_background) redraw_pending_ = Redraw::below;
    if (!came_to_the_foreground && death_noted()) return;  // for the wait to report
    // Readline follows the window's size only while it reads a line: a
    // resize during a key wait, a decomposition or a stop is learnt here.
    rl_reset_screen_size();
    struct termios found;
    const bool known = ::tcgetattr(fd, &found) == 0;
    settings_on_ = true;
    learn_modes();
    // Held before Readline changes anything: a fault's handler gives back
    // the settings found, and switches the modes off, from the moment they
    // may be on.
    if (known) {
        if (the_terminal().mode() == Mode::line_editor) {
            the_terminal().found_anew(found, found);  // taken again after a stop
        } else {
            the_terminal().hold(Mode::line_editor, *this, fd, found, found, echo_fd_, modes_off_);
        }
    }
    rl_prep_terminal(meta_flag);
    struct termios made;
    if (!known || ::tcgetattr(fd, &made) != 0) return;
    the_terminal().made_anew(made);
}

// Readline's start of a line, just after it prepared the terminal: the meta
// key's mode, for a fault's handler. No documented call tells whether
// Readline switched it on: that depends on its version (some never do), and
// it does so only between the flush that ends its preparation and this
// hook, so anything waiting to be written now is that.
int LineEditor::note_meta_key() {
    if (the_terminal().mode() != Mode::line_editor || __fpending(rl_outstream) == 0) return 0;
    modes_off_ += capability("mo");
    modes_on_ += capability("mm");
    const Terminal& terminal = the_terminal();
    const struct termios found = terminal.found();
    const struct termios made = terminal.made();
    the_terminal().hold(Mode::line_editor, *this, editing_fd(), found, made, echo_fd_, modes_off_);
    return 0;
}

// Readline's terminal set-up at the end of a line, and before a stop.
void LineEditor::end_the_mode() {
    rl_deprep_terminal();
    settings_on_ = false;
    if (!given_back_for_stop_) the_terminal().release();
}

void LineEditor::line_ended(char* typed) {
    typed_ = typed;
    line_done_ = true;
    rl_callback_handler_remove();
}

// The echo stream's writes, with their line feeds counted. A write the
// terminal holds back (Ctrl+S) is waited for at the wait; what comes
// meanwhile is taken once Readline is done writing, but a death at once.
ssize_t LineEditor::write_echo(const char* data, size_t size) {
    for (;;) {
        // A description that waits would hold the write, and the signals
        // with it, while Ctrl+S stops the output: it is written to only when
        // the terminal takes bytes now, and waited for at the wait if not.
        const bool held_back = echo_waits_ && !takes_bytes_now(echo_fd_);
        const ssize_t put = held_back ? -1 : ::write(echo_fd_, data, size);
        if (put > 0) {
            echo_line_feeds += static_cast<unsigned long long>(std::count(data, data + put, '\n'));
            return put;
        }
        if (put < 0 && !held_back && errno == EINTR) continue;
        if (held_back || (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
            // Dying, what the terminal does not take is dropped.
            if (the_terminal().dying()) return static_cast<ssize_t>(size);
            const Event event = wait_for(echo_fd_, POLLOUT, -1);
            if (event.what == Happened::death_asked) die(event.signal);
            if (event.what == Happened::failed) return 0;
            if (event.what != Happened::writable) deferred_.push_back(event);
            continue;
        }
        return 0;  // an error: a terminal that takes no more gets no more
    }
}

void LineEditor::take_deferred() {
    while (!deferred_.empty()) {
        const Event event = deferred_.front();
        deferred_.erase(deferred_.begin());
        the_terminal().respond(event);
    }
}

void LineEditor::give_back() {
    if (!in_foreground(editing_fd())) return;  // the settings are the shell's
    given_back_for_stop_ = true;
    rl_cleanup_after_signal();
    std::fflush(rl_outstream);
}

// Continued after a stop, the program may find other settings than Readline
// saved when it prepared the terminal (`stty` in the shell meanwhile):
// Readline prepares the terminal again from the ones found now, so that it
// edits in them and gives them back at the end of the line.
//
// A stop that found the shell in the foreground already (it took the
// terminal back as soon as the process it started stopped, a script around
// the program) gave nothing back: Readline's settings are still on as far
// as it knows, but the terminal has the shell's. They are set again.
bool LineEditor::take_again() {
    const int fd = editing_fd();
    if (!wait_for_foreground(fd) || !in_foreground(fd)) return false;
    take_waiting_continue();
    if (given_back_for_stop_) {
        rl_reset_after_signal();
    } else {
        set_mode_again();
    }
    given_back_for_stop_ = false;
    return true;
}

// Stopped without a word (SIGSTOP, or SIGTTIN and SIGTTOU from the
// background), the mode stayed on the terminal, but the shell may have set
// its own meanwhile.
void LineEditor::set_mode_again() {
    const int fd = editing_fd();
    if (!in_foreground(fd)) return;
    set_settings(fd, the_terminal().made());
    std::fputs(modes_on_.c_str(), rl_outstream);
    std::fflush(rl_outstream);
}

// Ends the program by a fatal signal that came while a line was edited. The
// cursor goes first to the end of the line, on its last screen row, as the
// line editor's End takes it, so that what the shell writes next (its line
// feed after Ctrl+C, "Terminated") comes after the whole line: from a row
// above, it would land on the line's next row, the rest of that row left
// after the shell's prompt. Only in the foreground: from the background the
// screen is the shell's.
//
// Nothing written here waits. Output stopped by Ctrl+S is started again
// first, as Ctrl+C starts it, so that the sequences that switch Readline's
// modes off reach the terminal and the shell's next lines show; what the
// terminal still does not take is dropped. Linux starts with TCOON only
// output that TCOOFF stopped: the TCOOFF first makes Ctrl+S's stop one.
//
// A death that comes while a stop gives the terminal back, or while it is
// taken again, finds Readline's settings still on and Readline in the
// middle of writing its modes' sequences: the line is not drawn again,
// and the sequences go straight to the terminal, not through Readline's
// stream, whose write is the one under way.
void LineEditor::die(int signal_number) {
    Terminal& terminal = the_terminal();
    terminal.start_dying();
    const int fd = editing_fd();
    if (in_foreground(fd) && settings_on_) {
        ::tcflow(fd, TCOOFF);
        ::tcflow(fd, TCOON);
        if (given_back_for_stop_) {
            [[maybe_unused]] const ssize_t put = ::write(echo_fd_, modes_off_.data(), modes_off_.size());
        } else {
            rl_point = rl_end;
            rl_redisplay();
            rl_callback_sigcleanup();
            // Not rl_cleanup_after_signal(): Readline's end of bracketed
            // paste returns the cursor to the row's start, where the shell's
            // words would write over the line's last row.
            std::fputs(modes_off_.c_str(), rl_outstream);
            std::fflush(rl_outstream);
        }
        set_settings(fd, terminal.found());
    }
    terminal.die_of(signal_number);
}

// A resize draws the line again as Readline does, from the line's first
// screen row, but with the prompt laid out in the new width.
void LineEditor::resize() {
    if (learn_the_window_width()) {
        rl_clear_visible_line();
        rl_forced_update_display();
    }
    rl_resize_terminal();
}

// Readline's read of the next byte of a key. The first byte of each is the
// one the wait read (next_byte_); the rest of a character of several bytes
// is waited for here.
int LineEditor::getc() {
    while (next_byte_ < 0 && !at_the_end_) {
        const Event event = wait_for(key_reader_, POLLIN, -1);
        if (event.what == Happened::input) {
            read_a_byte();
        } else if (event.what == Happened::failed) {
            at_the_end_ = true;
        } else {
            the_terminal().respond(event);
        }
    }
    if (next_byte_ < 0) return EOF;  // end of input, a hang-up or an error
    const int byte = next_byte_;
    next_byte_ = -1;
    return byte;
}

// Whether a byte comes within the time Readline set for its look, waited
// for at the wait; what comes meanwhile is taken as getc() takes it.
int LineEditor::input_available() {
    if (next_byte_ >= 0 || at_the_end_) return 1;
    // Readline tells its time (in microseconds) only through the setter.
    const int limit_us = rl_set_keyboard_input_timeout(0);
    rl_set_keyboard_input_timeout(limit_us);
    using namespace std::chrono;
    const steady_clock::time_point deadline = steady_clock::now() + microseconds(std::max(limit_us, 0));
    for (;;) {
        const auto left = ceil<milliseconds>(deadline - steady_clock::now());
        const Event event =
            wait_for(key_reader_, POLLIN, static_cast<int>(std::max<milliseconds::rep>(left.count(), 0)));
        if (event.what == Happened::input) return 1;
        if (event.what == Happened::timeout || event.what == Happened::failed) return 0;
        the_terminal().respond(event);
    }
}

// Reads the byte the wait said was there into next_byte_; false when there
// is none after all (a stop key typed meanwhile threw it away), or the
// read was refused in the background.
bool LineEditor::read_a_byte() {
    // A read that waits would wait for the next key, with the signals held,
    // if a stop key threw away the byte the wait saw: how many there are is
    // asked first. A hung-up terminal answers with an error, and the read
    // then finds its end.
    int waiting = 0;
    if (key_reader_waits_ && ::ioctl(key_reader_, FIONREAD, &waiting) == 0 && waiting == 0) return false;
    unsigned char byte = 0;
    const ssize_t got = ::read(key_reader_, &byte, 1);
    if (got == 1) {
        if (rl_outstream != nullptr) std::fflush(rl_outstream);
        line_feeds_at_last_key = echo_line_feeds;
        next_byte_ = byte;
        return true;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (got < 0 && refused_in_the_background(key_reader_)) {
        // Another job's keys (SIGTTIN does not stop a program that ignores
        // it): looked at again a moment later.
        const Event event = wait_for(-1, 0, 50);
        if (event.what != Happened::timeout) the_terminal().respond(event);
        return false;
    }
    at_the_end_ = true;
    return false;
}

std::optional<std::string> LineEditor::read_line(const std::string& prompt) {
    forget_resizes();  // learnt as the line starts
    line_done_ = false;
    typed_ = nullptr;
    rl_callback_handler_install(prompt.c_str(), editor_line_ended);
    while (!line_done_) {
        take_deferred();
        the_terminal().come_back();
        if (redraw_pending_ != Redraw::none) {
            draw_line_again(redraw_pending_);
            redraw_pending_ = Redraw::none;
        }
        if (at_the_end_) {
            rl_callback_read_char();  // Readline is told of the end by getc
            continue;
        }
        // Brought back by an fg that sends no signal (the job was left
        // running by bg), the program learns of it only by looking: while a
        // stop has the terminal given back, it looks again a moment later.
        const int limit_ms = the_terminal().given_back_for_stop() ? 50 : -1;
        const Event event = wait_for(key_reader_, POLLIN, limit_ms);
        if (event.what == Happened::input) {
            if (read_a_byte() || at_the_end_) {
                rl_callback_read_char();
                // Readline leaves a key's failure (Delete at the line's end)
                // in rl_eof_found, which its next giving back of the
                // terminal (a stop's, or the line's end) takes for an end of
                // input and answers with a line feed too many.
                if (!line_done_) rl_eof_found = 0;
            }
        } else if (event.what == Happened::failed) {
            at_the_end_ = true;
        } else if (event.what != Happened::timeout) {
            the_terminal().respond(event);
        }
    }
    if (echo_ != nullptr) std::fflush(echo_);
    if (typed_ == nullptr) {
        // What comes next (the shell's prompt) starts a line of its own;
        // Readline moves there itself only when it ends bracketed paste.
        if (echo_ != nullptr && !paste_on_) {
            std::fputs("\r\n", echo_);
            std::fflush(echo_);
        }
        return std::nullopt;
    }
    std::string line = typed_;
    std::free(typed_);
    typed_ = nullptr;
    return line;
}

// ---- The stream buffer -------------------------------------------------------

// Whether the user's settings show the editing mode in the prompt.
bool shows_editing_mode() { return variable_on("show-mode-in-prompt"); }

class LineEditorBuffer final : public std::streambuf {
public:
    LineEditorBuffer(const FdOutputBuffer& output, bool output_is_terminal)
        : output_(output), output_is_terminal_(output_is_terminal), editor_(output_is_terminal) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (ended_) return traits_type::eof();

        // The dialogue's prompt stands on the screen already; Readline only
        // needs to know what it shows. It is on the cursor's line only until
        // the user ends a line: when nothing was written since, the next line
        // starts in the first column with nothing before it.
        const bool prompted = output_.written() != written_at_last_line_;
        const int columns = terminal_columns();
        const bool shown = output_is_terminal_ || output_is_pipe_;
        const std::string prompt = shown && prompted ? shown_text(output_.current_line(), columns) : std::string();
        if (output_is_pipe_ && prompted) wait_until_the_pipe_is_read();
        rl_already_prompted = 1;
        FILE* const echo = editor_.echo();
        // With its editing mode shown in the prompt, Readline puts a marker
        // before the prompt, which only it can draw: it draws the prompt line
        // again, from the start of the screen line, when the prompt fits on
        // one. (An empty prompt gets no marker.)
        const bool one_row = columns <= 0 || prompt.size() <= static_cast<size_t>(columns);
        if (!prompt.empty() && one_row && shows_editing_mode()) {
            std::fputc('\r', rl_outstream);
            rl_already_prompted = 0;
        }
        // Readline lays the prompt out in rows as it is handed over, in the
        // width it knows: a resize since the last line (during the key wait)
        // is learnt first, or the rows it believes are not the screen's.
        rl_reset_screen_size();
        const std::optional<std::string> typed = editor_.read_line(prompt);
        if (!typed) {
            ended_ = true;  // Ctrl+D on an empty line, or the terminal is gone
            return traits_type::eof();
        }
        // Readline moves to a new screen line after the line ended, except
        // (in some versions) after an empty line with an empty prompt: the
        // cursor would stay on its row, as if Enter had not been pressed.
        if (echo != nullptr && editor_.echo_line_feeds == editor_.line_feeds_at_last_key) {
            std::fputs("\r\n", echo);
            std::fflush(echo);
        }
        written_at_last_line_ = output_.written();
        line_ = *typed;
        remember(line_);

        line_ += '\n';
        setg(line_.data(), line_.data(), line_.data() + line_.size());
        return traits_type::to_int_type(*gptr());
    }

private:
    // The terminal's width now, or 0 when it cannot be told.
    static int terminal_columns() {
        const int fd = rl_outstream != nullptr ? ::fileno(rl_outstream) : -1;
        struct winsize size {};
        if (::ioctl(fd >= 0 ? fd : STDIN_FILENO, TIOCGWINSZ, &size) != 0) return 0;
        return size.ws_col;
    }

    // Keeps a line for Up and Down, once when it repeats the one before. A
    // line of blanks alone holds nothing to bring back.
    void remember(const std::string& line) {
        if (line.find_first_not_of(" \t\v\f\r") == std::string::npos || line == last_remembered_) return;
        add_history(line.c_str());
        last_remembered_ = line;
    }

    const FdOutputBuffer& output_;
    bool output_is_terminal_;
    bool output_is_pipe_ = output_is_pipe();
    LineEditor editor_;
    bool ended_ = false;
    unsigned long long written_at_last_line_ = 0;  // the output's count when a line was ended
    std::string line_;                             // the line being read, with its line feed
    std::string last_remembered_;                  // the newest line in the history
};

}  // namespace

std::unique_ptr<std::streambuf> make_standard_input(const FdOutputBuffer& output, bool output_is_terminal) {
    if (::isatty(STDIN_FILENO) == 0) return std::make_unique<FdInputBuffer>(STDIN_FILENO);
    return std::make_unique<LineEditorBuffer>(output, output_is_terminal);
}

}  // namespace console::posix
