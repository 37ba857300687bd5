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
// Control sequences written to the terminal on the handlers' behalf:
//   CSI ? 2004 l   bracketed paste off, when the terminal is given back
//   CSI ? 2004 h   bracketed paste on again, when the mode is taken again

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <readline/history.h>
#include <readline/readline.h>

#include "../prompt_text.h"
#include "standard_input.h"
#include "terminal_mode.h"

namespace console::posix {
namespace {

constexpr char bracketed_paste_off[] = "\x1b[?2004l";
constexpr char bracketed_paste_on[] = "\x1b[?2004h";

// ---- Readline's hooks ---------------------------------------------------------

// Readline reads its keys here, a byte at a time. poll() is never restarted
// after a signal, so a continue after a stop and a change of the window's
// size are seen at once and the line is drawn again. Those two signals come
// through only while poll() waits, so that neither lands just before it
// blocks and is seen only after the next key.
//
// A job continued in the background (`bg`) stops again at once, until `fg`
// continues it: waiting in the background, it would be brought to the
// foreground without a signal and go on in the shell's mode, its line not
// drawn again.
int read_key_byte(FILE* input) {
    const int fd = ::fileno(input);
    sigset_t redraw_signals;
    sigemptyset(&redraw_signals);
    sigaddset(&redraw_signals, SIGCONT);
    sigaddset(&redraw_signals, SIGWINCH);
    for (;;) {
        wait_for_foreground(fd);  // at once in the foreground
        sigset_t others;
        ::sigprocmask(SIG_BLOCK, &redraw_signals, &others);
        const bool continued = take_continued();
        int polled = 0;
        if (!continued) {
            struct pollfd ready = {fd, POLLIN, 0};
            polled = ::ppoll(&ready, 1, nullptr, &others);
        }
        const int poll_error = errno;
        ::sigprocmask(SIG_SETMASK, &others, nullptr);
        if (continued) {
            // While stopped, the window's resizes went to the shell. The line
            // is drawn again from the start of the cursor's screen line: a
            // new one when the shell wrote there, else the one it stood on.
            rl_reset_screen_size();
            std::fputc('\r', rl_outstream);
            rl_forced_update_display();
            continue;
        }
        if (polled < 0) {
            if (poll_error != EINTR) return EOF;
            rl_check_signals();  // Readline's own: the window's new size
            continue;
        }
        unsigned char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        return EOF;  // end of input, a hang-up or an error
    }
}

// Readline's terminal set-up, from the settings the terminal has in the
// foreground (read in the background, they would be the shell's own), with
// the mode it makes recorded for the signal handlers.
void prepare_terminal(int meta_flag) {
    const int fd = ::fileno(rl_instream);
    wait_for_foreground(fd);
    // Readline follows the window's size only while it reads a line: a
    // resize during a key wait, a decomposition or a stop is learnt here.
    rl_reset_screen_size();
    struct termios found;
    const bool known = ::tcgetattr(fd, &found) == 0;

    const SignalsHeld signals;
    rl_prep_terminal(meta_flag);
    ChangedMode mode{fd, found, {}, ::fileno(rl_outstream)};
    if (!known || ::tcgetattr(fd, &mode.changed) != 0) return;
    const char* paste = rl_variable_value("enable-bracketed-paste");
    if (paste != nullptr && std::strcmp(paste, "on") == 0) {
        mode.leave = bracketed_paste_off;
        mode.enter = bracketed_paste_on;
    }
    hold_mode(mode);
}

void restore_terminal_mode() {
    const SignalsHeld signals;
    rl_deprep_terminal();
    release_mode();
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
    if (rl_outstream == nullptr || ::ioctl(::fileno(rl_outstream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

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
    FILE* stream = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (stream == nullptr && fd >= 0) ::close(fd);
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
        if (echo_ != nullptr) rl_outstream = echo_;
        rl_catch_signals = 0;
        rl_catch_sigwinch = 1;
        rl_change_environment = 0;
        rl_getc_function = read_key_byte;
        rl_prep_term_function = prepare_terminal;
        rl_deprep_term_function = restore_terminal_mode;
        rl_attempted_completion_function = no_completion;
        rl_completion_entry_function = no_completion_entry;
        rl_initialize();            // reads the user's key bindings
        rl_inhibit_completion = 1;  // Tab inserts itself, a blank for the reader
        using_history();
    }

    ~LineEditorBuffer() override {
        clear_history();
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
        char* typed = readline(prompt.c_str());
        if (echo_ != nullptr) std::fflush(echo_);
        if (typed == nullptr) {
            ended_ = true;  // Ctrl+D on an empty line, or the terminal is gone
            return traits_type::eof();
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
    // Keeps a line for Up and Down, once when it repeats the one before.
    void remember(const std::string& line) {
        if (line.empty() || line == last_remembered_) return;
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
