// A real pseudo-terminal with the program running in it as its controlling
// terminal, and a terminal emulator (libvterm) rendering what it writes, so
// tests can look at the screen as a user would see it.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>

struct VTerm;

namespace e2e {

// How the program is started besides its terminal.
struct PtyOptions {
    int rows = 24;
    int columns = 80;
    bool input_from_pipe = false;  // standard input a pipe the test feeds
    bool output_to_null = false;   // standard output /dev/null
    std::string output_path;       // standard output this file, if named
    bool hang_up_ignored = false;  // started with SIGHUP ignored, as by nohup
    // Run as a foreground job: in a process group of its own whose parent, a
    // session leader that only waits for it, is in the same session. Stops
    // then take effect (unlike in an orphaned process group, such as the
    // default session leader's own) and nobody takes the terminal back.
    bool foreground_job = false;
    // Standard descriptors (0, 1, 2) closed when the command starts, as by
    // `fatores >&-`; the others stay the terminal (or as said above).
    std::vector<int> closed_descriptors;
    // The terminal type TERM names for the command: the emulator is an
    // xterm's kind; empty leaves TERM unset.
    std::string term = "xterm";
};

class PtyTerminal {
public:
    // Starts the command `argv` in a new session whose controlling terminal
    // is a new pseudo-terminal with its default line-mode settings; standard
    // input, output and error are that terminal unless `options` say else.
    explicit PtyTerminal(const std::vector<std::string>& argv, const PtyOptions& options = {});
    explicit PtyTerminal(const std::string& program) : PtyTerminal(std::vector<std::string>{program}) {}
    ~PtyTerminal();
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    // Sends bytes as if typed on the keyboard.
    void type(std::string_view bytes);

    // Renders the program's output until `condition` holds; false if it does
    // not hold within `limit` (a deadline against hangs, not a speed check).
    bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(30));

    // Screen line `row` (from 1) as text, trailing blanks removed.
    std::string line(int row) const;
    // All screen lines joined with line feeds, for failure messages.
    std::string screen() const;
    // Cursor position, row and column from 1.
    int cursor_row() const;
    int cursor_column() const;

    // The private modes the terminal is in, as the emulator sees them: they
    // decide what a key sends to the next program that reads it.
    struct Modes {
        bool application_cursor_keys = false;  // Up sends ESC O A, not ESC [ A
        bool application_keypad = false;       // keypad 0 sends ESC O p, not 0
        bool bracketed_paste = false;          // a paste is framed by ESC [ 200 ~
        friend bool operator==(const Modes&, const Modes&) = default;
    };
    Modes modes() const;
    // Every byte the program wrote to the terminal so far, for the modes the
    // emulator does not follow (the meta key's).
    const std::string& written() const { return written_; }

    // The terminal's current settings, as the program left them.
    struct termios settings() const;
    // The same settings as `stty -g` prints them; and as they were before
    // the program started.
    std::string stty() const;
    const std::string& stty_at_start() const { return stty_at_start_; }

    // Writes to the program's standard input pipe, or closes it.
    void feed_input(std::string_view bytes);
    void close_input();

    // Hangs the terminal up, as when its window is closed.
    void hang_up();

    // Gives the window a new size, as when the user drags its border: the
    // kernel sends SIGWINCH to the foreground process group. The screen is
    // resized without reflowing its lines, as most terminals do.
    void resize(int rows, int columns);

    // Waits until the program is stopped (by SIGTSTP, SIGTTOU, SIGTTIN).
    bool wait_for_stop(std::chrono::milliseconds limit = std::chrono::seconds(30));

    // The program's CPU time so far, in clock ticks.
    long cpu_ticks() const;

    // What /proc tells of a process: its state letter ('S' sleeping, 'T'
    // stopped...), whether `signal` is pending for it, and whether it sits
    // blocked waiting for input (read, poll). Used to know that a signal has
    // been handled: once it is no longer pending and the process waits again.
    static char state_of(pid_t process);
    static bool signal_pending(pid_t process, int signal);
    static bool waiting_for_input(pid_t process);
    // The wait status of a zombie not yet reaped by its parent, or -1.
    static int zombie_status(pid_t process);
    // The state and the system call of a process, for failure messages.
    static std::string describe(pid_t process);

    // The terminal's foreground process group.
    pid_t foreground_group() const;

    // Renders output until the program exits; returns its wait status, or -1
    // if it did not exit within `limit`.
    int wait_for_exit(std::chrono::milliseconds limit = std::chrono::seconds(30));
    bool exited() const { return exited_; }
    // The program's process (the command started, not its waiting parent).
    pid_t pid() const { return program_; }

private:
    void render_available(std::chrono::milliseconds wait);

    int master_ = -1;
    int input_ = -1;      // the write end of the input pipe
    int slave_ = -1;      // kept open so the settings can be read after the exit
    pid_t child_ = -1;    // the process started, whose exit is awaited
    pid_t program_ = -1;  // the command's own process
    bool exited_ = false;
    int status_ = 0;
    VTerm* vterm_ = nullptr;
    std::string stty_at_start_;
    std::string written_;
};

std::ostream& operator<<(std::ostream& os, const PtyTerminal::Modes& modes);

// The settings that tell line mode from raw mode.
bool is_line_mode_with_echo(const struct termios& settings);
// The mode the program reads a number in: its line editor's (no line mode
// and no echo of the terminal's own, but signals from keys) when it was
// built with one, line mode with echo otherwise.
bool is_prompt_mode(const struct termios& settings);
// The key wait's raw mode: no line editing, no echo, and no signals from keys
// (a line editor's own mode keeps those).
bool is_key_wait_mode(const struct termios& settings);

}  // namespace e2e
