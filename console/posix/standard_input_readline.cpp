// Standard input from a terminal, a line at a time from GNU Readline, so that
// the number being typed can be edited and earlier lines brought back. The
// dialogue has already written the prompt; Readline is told so and given the
// text that line shows, which it draws again when it redraws the line.
//
// The terminal's mode while a line is edited is Readline's, but giving it
// back on deaths and stops is left to the program's own signal handlers, as
// for the key wait: Readline's handlers are off, and its terminal set-up is
// wrapped so that the mode it makes is recorded for them.
//
// Control sequences written to the terminal on the handlers' behalf, each
// only when Readline switches that mode on:
//   CSI ? 2004 l   bracketed paste off, when the terminal is given back
//   CSI ? 2004 h   bracketed paste on again, when the mode is taken again
//   rmkx / smkx    the terminal's keypad and cursor keys back to their normal
//                  codes, and to their application codes again (terminfo)
//   rmm / smm      the meta key off and on again (terminfo)

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <stdio_ext.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <readline/history.h>
#include <readline/readline.h>

#include "prompt_text.h"
#include "standard_input.h"
#include "terminal_mode.h"

namespace console::posix {
namespace {

constexpr char bracketed_paste_off[] = "\x1b[?2004l";
constexpr char bracketed_paste_on[] = "\x1b[?2004h";

// The sequences that switch Readline's modes of the terminal off and on,
// for the signal handlers; rebuilt each time the terminal is prepared.
std::string modes_off;
std::string modes_on;
// Whether the line being edited has bracketed paste on.
bool paste_on = false;
// The mode recorded for the signal handlers while a line is edited.
ChangedMode editing_mode;
bool editing_mode_held = false;

// The descriptor of the echo stream Readline writes to (a stream of the
// program's own, which has none of its own to tell), or -1.
int echo_fd = -1;

// The line feeds written to the echo stream so far, and their count when
// the last key was read: a line ended without one was left on its row.
unsigned long long echo_line_feeds = 0;
unsigned long long line_feeds_at_last_key = 0;

// How the line must be drawn again before the next key is read.
enum class Redraw { none, below, over };
Redraw redraw_pending = Redraw::none;

// Where Readline writes: the echo stream's descriptor, or its own stream's.
int output_fd() {
    const int fd = rl_outstream != nullptr ? ::fileno(rl_outstream) : -1;
    return fd >= 0 ? fd : echo_fd;
}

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

// The modes Readline switches on as it prepares the terminal, from the
// user's settings and the terminal's capabilities as it reads them:
// bracketed paste and the keypad's application codes.
void learn_modes() {
    modes_off.clear();
    modes_on.clear();
    paste_on = variable_on("enable-bracketed-paste");
    if (paste_on) {
        modes_off += bracketed_paste_off;
        modes_on += bracketed_paste_on;
    }
    if (variable_on("enable-keypad")) {
        modes_off += capability("ke");
        modes_on += capability("ks");
    }
}

// Readline's start of a line, just after it prepared the terminal: the meta
// key's mode. Whether Readline switches it on depends on its version (some
// never do), and it does so only here, between the flush that ends its
// preparation and this hook: anything waiting to be written now is that.
int note_meta_key() {
    if (!editing_mode_held || rl_outstream == nullptr || __fpending(rl_outstream) == 0) return 0;
    const SignalsHeld signals;
    modes_off += capability("mo");
    modes_on += capability("mm");
    editing_mode.leave = modes_off;
    editing_mode.enter = modes_on;
    hold_mode(editing_mode);
    return 0;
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

// Ends the program by a fatal signal that came while a key was awaited. The
// cursor goes first to the end of the line, on its last screen row, as the
// line editor's End takes it, so that what the shell writes next (its line
// feed after Ctrl+C, "Terminated") comes after the whole line: from a row
// above, it would land on the line's next row, the rest of that row left
// after the shell's prompt. Only in the foreground: from the background the
// screen is the shell's.
[[noreturn]] void die_past_the_line(int signal_number) {
    if (in_foreground(::fileno(rl_instream))) {
        rl_point = rl_end;
        rl_redisplay();
        if (rl_outstream != nullptr) std::fflush(rl_outstream);
    }
    die_of(signal_number);
}

// Takes what Readline's own handlers noted (its SIGWINCH). A resize draws
// the line again as Readline does, from the line's first screen row, but
// with the prompt laid out in the new width.
void take_noted_signals() {
    if (rl_pending_signal() == SIGWINCH && learn_the_window_width()) {
        rl_clear_visible_line();
        rl_forced_update_display();
    }
    // Readline finds the size it knows the window's, and draws nothing more.
    rl_check_signals();
}

// The signals held while the next key is awaited but for the wait itself:
// those that draw the line again, a stop, and the fatal ones.
sigset_t held_while_reading() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : {SIGCONT, SIGWINCH, SIGTSTP, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&held, signal_number);
    return held;
}

// Ends the program past the line if a fatal signal came since the line
// began.
void die_if_signalled() {
    if (const int death = deferred_death(); death != 0) die_past_the_line(death);
}

// Waits in poll() until `fd` has a byte, `mask` in force meanwhile; keeps
// poll()'s errno. A fatal signal that came during the wait ends the program
// past the line.
int wait_for_a_byte(int fd, const sigset_t& mask) {
    struct pollfd ready = {fd, POLLIN, 0};
    const int polled = ::ppoll(&ready, 1, nullptr, &mask);
    const int poll_error = errno;
    die_if_signalled();
    errno = poll_error;
    return polled;
}

// ---- Readline's hooks ---------------------------------------------------------

// A descriptor of the terminal being edited on, of its own and without
// waiting (O_NONBLOCK), for the reads after poll(); -1 when none could be
// opened. Standard input's own description is shared with the shell, which
// must not find it non-blocking.
int key_reader = -1;

// Opens key_reader on the terminal `fd` is: by its name, or where there is
// none (a terminal of another mount namespace), through the process's own
// descriptor; where neither may be opened (another user's terminal, after
// `su`), as the controlling terminal, when `fd` is that.
void open_key_reader(int fd) {
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const char* name = ::ttyname(fd);
    int reader = name != nullptr ? ::open(name, flags) : -1;
    if (reader < 0) {
        // Written in place: a std::string built by + here makes GCC 12 warn
        // of overlapping copies on 32-bit targets.
        char own[32] = "/proc/self/fd/";
        const size_t prefix = sizeof "/proc/self/fd/" - 1;
        *std::to_chars(own + prefix, own + sizeof own - 1, fd).ptr = '\0';
        reader = ::open(own, flags);
    }
    if (reader < 0 && ::tcgetsid(fd) == ::getsid(0)) reader = ::open("/dev/tty", flags);
    if (reader >= 0 && reader <= STDERR_FILENO) {
        // Never in place of a standard descriptor (those are all open here).
        const int high = ::fcntl(reader, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(reader);
        reader = high;
    }
    key_reader = reader;
}

// One byte of the terminal `fd` that poll() found readable, or -1 with
// EAGAIN when it is gone meanwhile, or when the read was refused in the
// background (SIGTTIN does not stop a program that ignores it) and the
// program is back in the foreground. Without a descriptor of its own, it
// reads only when the terminal says bytes are waiting: a stop key typed
// between that answer and the read can still hold it in read().
ssize_t read_without_waiting(int fd, unsigned char& byte) {
    ssize_t got = -1;
    int waiting = 0;
    if (key_reader >= 0) {
        got = ::read(key_reader, &byte, 1);
    } else if (::ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0) {
        errno = EAGAIN;
    } else {
        got = ::read(fd, &byte, 1);
    }
    if (got < 0 && wait_after_a_refused_read(fd)) errno = EAGAIN;
    return got;
}

// Whether a read that failed with `error` is tried again: a signal came, or
// the byte poll() announced is gone.
bool read_again(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK; }

// `mask` with SIGWINCH let through: it stays held while a line is read
// (LineEditorBuffer) and comes through only while a key is awaited, so that
// Readline never takes a resize itself, with the prompt laid out in the old
// width.
sigset_t with_resizes(sigset_t mask) {
    sigdelset(&mask, SIGWINCH);
    return mask;
}

// Readline's getc: the byte-by-byte read of the line being edited (not a key
// wait; that is the console device's). poll() is never restarted
// after a signal, so a continue after a stop and a change of the window's
// size are seen at once and the line is drawn again. Here, those two
// signals, and a stop, which takes its continue in passing, come through
// only while poll() waits, so that none lands just before it blocks and is
// seen only after the next key; a resize that came while Readline dealt with
// a key, which its handler only noted, is taken before the wait.
//
// A job continued in the background (`bg`) stops again at once, until `fg`
// continues it: waiting in the background, it would be brought to the
// foreground without a signal and go on in the shell's mode, its line not
// drawn again.
//
// The byte poll() announced is read without waiting (key_reader): a stop
// key typed just after it throws away what is unread (the terminal flushes
// its input on Ctrl+Z, Ctrl+C and Ctrl+\), and a read that then waited
// would hold the program in read(), where neither the continue nor a resize
// is seen, until the next key.
//
// A fatal signal (Ctrl+C, a kill) that comes while the line is edited ends
// the program past the line: at once when it comes while poll() waits, else
// once the key being dealt with is done.
int readline_getc(FILE* input) {
    const int fd = ::fileno(input);
    const sigset_t held_signals = held_while_reading();
    for (;;) {
        wait_for_foreground(fd);  // at once in the foreground
        if (redraw_pending != Redraw::none) {
            draw_line_again(redraw_pending);
            redraw_pending = Redraw::none;
        }
        sigset_t others;
        ::sigprocmask(SIG_BLOCK, &held_signals, &others);
        die_if_signalled();    // while the key before was dealt with
        take_noted_signals();  // a resize noted since Readline last looked
        const bool continued = take_continued();
        const int polled = continued ? 0 : wait_for_a_byte(fd, with_resizes(others));
        const int poll_error = errno;
        ::sigprocmask(SIG_SETMASK, &others, nullptr);
        if (continued) {
            // Continued by the shell that reported the stop, the line goes
            // under the shell's lines; continued from elsewhere, over itself.
            redraw_pending = continued_by_the_shell() ? Redraw::below : Redraw::over;
            continue;
        }
        if (polled < 0) {
            if (poll_error != EINTR) return EOF;
            take_noted_signals();  // Readline's own: the window's new size
            continue;
        }
        unsigned char byte = 0;
        const ssize_t got = read_without_waiting(fd, byte);
        if (got == 1) {
            if (rl_outstream != nullptr) std::fflush(rl_outstream);
            line_feeds_at_last_key = echo_line_feeds;
            return byte;
        }
        if (got < 0 && read_again(errno)) continue;
        return EOF;  // end of input, a hang-up or an error
    }
}

void prepare_terminal(int meta_flag);
void restore_terminal_mode();
void end_the_line_mode();

// The meta flag Readline last prepared the terminal with.
int prepared_meta_flag = 0;

// Continued after a stop, the program may find other settings than Readline
// saved when it prepared the terminal (`stty` in the shell meanwhile). It
// prepares the terminal again from the ones found now, so that it edits in
// them and gives them back at the end of the line.
//
// The signals are held from before the settings are read: a stop in
// between, with `stty` while stopped, would be lost with what was read.
// Readline's preparation only reads and sets the settings, so it may run
// with a stop held: a stop typed meanwhile comes once it is done.
void prepare_terminal_again() {
    const SignalsHeld signals;
    struct termios found;
    if (!found_settings(found)) return;
    restore_terminal_mode();  // to what Readline saved, which it forgets
    while (::tcsetattr(::fileno(rl_instream), TCSANOW, &found) != 0 && errno == EINTR) {
    }
    prepare_terminal(prepared_meta_flag);
}

// Readline's terminal set-up, from the settings the terminal has in the
// foreground (read in the background, they would be the shell's own), with
// the mode it makes recorded for the signal handlers.
void prepare_terminal(int meta_flag) {
    // From here to the line's end a fatal signal is only noted by its
    // handler, and ends the program past the line once the key being dealt
    // with is done.
    defer_deaths(true);
    prepared_meta_flag = meta_flag;
    const int fd = ::fileno(rl_instream);
    // Stopped here until the shell brought the job to the foreground, the
    // prompt written before stands above the shell's lines: the line starts
    // again under them.
    const bool in_background = !in_foreground(fd);
    if (wait_for_foreground(fd) && in_background) redraw_pending = Redraw::below;
    if (const int death = deferred_death(); death != 0) die_of(death);  // nothing drawn yet
    // Readline follows the window's size only while it reads a line: a
    // resize during a key wait, a decomposition or a stop is learnt here.
    rl_reset_screen_size();
    // Held from before the settings are read, for the same reason as when
    // they are read again (above).
    const SignalsHeld signals;
    struct termios found;
    const bool known = ::tcgetattr(fd, &found) == 0;
    editing_mode_held = false;
    rl_prep_terminal(meta_flag);
    learn_modes();
    editing_mode = {fd, found, {}, output_fd(), modes_off, modes_on};
    editing_mode.renew = prepare_terminal_again;
    if (!known || ::tcgetattr(fd, &editing_mode.changed) != 0) return;
    hold_mode(editing_mode);
    editing_mode_held = true;
}

// Readline's terminal set-up at the end of a line: the mode given back, and
// the program ended by a fatal signal that came after the last key.
void end_the_line_mode() {
    restore_terminal_mode();
    defer_deaths(false);
    if (const int death = deferred_death(); death != 0) die_of(death);
}

void restore_terminal_mode() {
    const SignalsHeld signals;
    rl_deprep_terminal();
    release_mode();
    editing_mode_held = false;
}

// Nothing is completed and nothing listed, whatever key is bound to it.
char** no_completion(const char*, int, int) {
    rl_attempted_completion_over = 1;
    return nullptr;
}

char* no_completion_entry(const char*, int) { return nullptr; }

// Whether the user's settings show the editing mode in the prompt.
bool shows_editing_mode() {
    const char* shown = rl_variable_value("show-mode-in-prompt");
    return shown != nullptr && std::strcmp(shown, "on") == 0;
}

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
    static constexpr long step_ns = 1000000;  // a millisecond
    for (int waited = 0; waited < 1000; ++waited) {
        int pending = 0;
        if (::ioctl(STDOUT_FILENO, FIONREAD, &pending) != 0 || pending == 0) return;
        const struct timespec step = {0, step_ns};
        ::nanosleep(&step, nullptr);
    }
}

// The terminal's width now, or 0 when it cannot be told.
int terminal_columns() {
    struct winsize size {};
    if (::ioctl(output_fd(), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

// The echo stream's writes, with their line feeds counted.
ssize_t write_echo(void*, const char* data, size_t size) {
    for (;;) {
        const ssize_t put = ::write(echo_fd, data, size);
        if (put > 0) {
            echo_line_feeds += static_cast<unsigned long long>(std::count(data, data + put, '\n'));
            return put;
        }
        if (put < 0 && errno == EINTR) continue;
        return 0;  // an error: a terminal that takes no more gets no more
    }
}

int close_echo(void*) { return ::close(echo_fd); }

// Where Readline echoes and redraws: the terminal standard input is, also
// when standard output goes elsewhere, so that nothing but the transcript
// reaches standard output.
FILE* open_echo_stream(bool output_is_terminal) {
    int fd = -1;
    if (output_is_terminal) {
        fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    } else {
        const char* terminal = ::ttyname(STDIN_FILENO);
        if (terminal != nullptr) fd = ::open(terminal, O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0) fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    echo_fd = fd;
    const cookie_io_functions_t functions = {nullptr, write_echo, nullptr, close_echo};
    FILE* stream = ::fopencookie(nullptr, "w", functions);
    if (stream == nullptr) ::close(fd);
    return stream;
}

// ---- The stream buffer -------------------------------------------------------

class LineEditorBuffer final : public std::streambuf {
public:
    LineEditorBuffer(const FdOutputBuffer& output, bool output_is_terminal)
        : output_(output), output_is_terminal_(output_is_terminal), echo_(open_echo_stream(output_is_terminal)) {
        // A character of several bytes moves and is deleted as one.
        std::setlocale(LC_CTYPE, "");
        rl_readline_name = "fatores";  // for $if blocks in ~/.inputrc
        rl_instream = stdin;
        open_key_reader(STDIN_FILENO);
        if (echo_ != nullptr) rl_outstream = echo_;
        rl_catch_signals = 0;
        rl_catch_sigwinch = 1;
        rl_change_environment = 0;
        rl_getc_function = readline_getc;
        rl_prep_term_function = prepare_terminal;
        rl_deprep_term_function = end_the_line_mode;
        rl_startup_hook = note_meta_key;
        rl_attempted_completion_function = no_completion;
        rl_completion_entry_function = no_completion_entry;
        rl_initialize();            // reads the user's key bindings
        rl_inhibit_completion = 1;  // Tab inserts itself, a blank for the reader
        using_history();
    }

    ~LineEditorBuffer() override {
        clear_history();
        if (key_reader >= 0) ::close(key_reader);
        key_reader = -1;
        if (echo_ != nullptr) {
            rl_outstream = stdout;
            std::fclose(echo_);
        }
    }

    LineEditorBuffer(const LineEditorBuffer&) = delete;
    LineEditorBuffer& operator=(const LineEditorBuffer&) = delete;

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
        // A resize comes through only while a key is awaited (poll_for_a_key).
        sigset_t resize_signal;
        sigemptyset(&resize_signal);
        sigaddset(&resize_signal, SIGWINCH);
        sigset_t before_line;
        ::sigprocmask(SIG_BLOCK, &resize_signal, &before_line);
        char* typed = readline(prompt.c_str());
        ::sigprocmask(SIG_SETMASK, &before_line, nullptr);
        if (echo_ != nullptr) std::fflush(echo_);
        if (typed == nullptr) {
            ended_ = true;  // Ctrl+D on an empty line, or the terminal is gone
            // What comes next (the shell's prompt) starts a line of its own;
            // Readline moves there itself only when it ends bracketed paste.
            if (echo_ != nullptr && !paste_on) {
                std::fputs("\r\n", echo_);
                std::fflush(echo_);
            }
            return traits_type::eof();
        }
        // Readline moves to a new screen line after the line ended, except
        // (in some versions) after an empty line with an empty prompt: the
        // cursor would stay on its row, as if Enter had not been pressed.
        if (echo_ != nullptr && echo_line_feeds == line_feeds_at_last_key) {
            std::fputs("\r\n", echo_);
            std::fflush(echo_);
        }
        written_at_last_line_ = output_.written();
        line_ = typed;
        std::free(typed);
        remember(line_);

        line_ += '\n';
        setg(line_.data(), line_.data(), line_.data() + line_.size());
        return traits_type::to_int_type(*gptr());
    }

private:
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
    FILE* echo_;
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
