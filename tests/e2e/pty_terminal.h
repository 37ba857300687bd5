// SPDX-License-Identifier: GPL-3.0-or-later
// A real pseudo-terminal with the program running in it as its controlling
// terminal, and a terminal emulator (libvterm) rendering what it writes, so
// tests can look at the screen as a user would see it.
#pragma once

#include <chrono>
#include <functional>
#include <map>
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
    bool output_to_pipe = false;   // standard output a pipe the test reads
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

// The terminal's private modes, as the emulator sees them: those libvterm
// keeps (asked of it by the keys it would send, and by the properties it
// reports), and those it does not keep, from the bytes written to set and
// reset them (CSI ? n h, CSI ? n l).
struct PrivateModes {
    bool application_keypad = false;       // ESC =, ESC >: the keypad sends ESC O p...
    bool application_cursor_keys = false;  // CSI ? 1: Up sends ESC O A, not ESC [ A
    bool bracketed_paste = false;          // CSI ? 2004: pastes come between ESC [ 200~ and 201~
    bool cursor_visible = true;            // CSI ? 25
    bool cursor_blink = true;              // CSI ? 12
    bool alternate_screen = false;         // CSI ? 1049, 1047, 47
    bool reverse_video = false;            // CSI ? 5
    int cursor_shape = 1;                  // DECSCUSR
    int mouse = 0;                         // CSI ? 1000 to 1003
    // The last set (true) or reset (false) written for each DEC private
    // mode number, whether libvterm keeps it or not (CSI ? 1034, the meta
    // key, it does not).
    std::map<int, bool> written;

    // A mode as the bytes left it: its last setting, or the terminal's own
    // default when none was written (on for autowrap and the cursor shown).
    bool written_mode(int mode) const;
};

// One line for each mode that differs between `expected` and `actual`;
// empty when they agree.
std::string private_modes_differences(const PrivateModes& expected, const PrivateModes& actual);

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

    // Renders all the output written so far, as when the program is known to
    // write no more for now (it is stopped, or has exited): a mark written
    // to the terminal after it comes through after all of it. False if the
    // mark did not come within `limit`.
    bool render_written(std::chrono::milliseconds limit = std::chrono::seconds(30));

    // Screen line `row` (from 1) as text, trailing blanks removed.
    std::string line(int row) const;
    // All screen lines joined with line feeds, for failure messages.
    std::string screen() const;
    // Cursor position, row and column from 1.
    int cursor_row() const;
    int cursor_column() const;

    // The terminal's current settings, as the program left them.
    struct termios settings() const;
    // The same settings as `stty -g` prints them; and as they were before
    // the program started.
    std::string stty() const;
    const std::string& stty_at_start() const { return stty_at_start_; }
    const struct termios& settings_at_start() const { return settings_at_start_; }

    // The private modes now, as the emulator sees them (they decide what a
    // key sends to the next program that reads it), and as a new terminal
    // has them.
    PrivateModes private_modes();
    const PrivateModes& private_modes_at_start() const { return modes_at_start_; }

    // Everything the program may leave changed in the terminal, compared
    // whole with the terminal as it was found: every setting and every
    // private mode. One line a difference; empty when all is as found.
    std::string differences_from_start();
    // The same against other settings and modes: those a shell had before.
    std::string differences_from(const struct termios& settings, const PrivateModes& modes);
    // The screen, then what differs from the terminal as found, for failure
    // messages.
    std::string report();

    // What the program wrote into its standard output pipe so far.
    const std::string& piped_output() const { return piped_output_; }
    // The end of what the command wrote to the terminal (at least its last
    // 4096 bytes), for failure messages.
    const std::string& recent_output() const { return recent_output_; }
    // How many bytes the command wrote to the terminal and the screen took
    // so far: grown since a key, the program answered it, even where its
    // answer leaves the screen as it was.
    size_t output_taken() const { return output_taken_; }
    // What the command wrote since output_taken() was `taken`, as far as
    // the harness keeps it (the last 4096 bytes at least).
    std::string written_since(size_t taken) const;

    // Writes to the program's standard input pipe, or closes it.
    void feed_input(std::string_view bytes);
    void close_input();

    // Hangs the terminal up, as when its window is closed.
    void hang_up();

    // Gives the window a new size, as when the user drags its border: the
    // kernel sends SIGWINCH to the foreground process group. What was written
    // before is rendered first, in the old width; the screen is then resized
    // without reflowing its lines, as xterm and libvterm (without its reflow)
    // do.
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
    // Both at once: `signal` sent to `process` has been handled.
    static bool handled(pid_t process, int signal) {
        return !signal_pending(process, signal) && waiting_for_input(process);
    }
    // The number of the system call the process is blocked in, or -1 when
    // it is not blocked in one.
    static long blocked_in(pid_t process);
    // True when the process waits in ppoll() without a time limit (its
    // third argument null): not timing the rest of a key.
    static bool polling_without_a_limit(pid_t process);
    // The bytes the process has read so far (rchar in /proc/<pid>/io), or
    // -1: grown by as many as were typed, it took them all.
    static long long bytes_read(pid_t process);
    // How many bytes typed the program has not read yet.
    int unread_input() const;
    // The wait status of a zombie not yet reaped by its parent, or -1.
    static int zombie_status(pid_t process);
    // The state letter and, for a zombie, its wait status, from one reading:
    // a process read twice may have changed in between (a zombie reaped,
    // '?' then, with status -1).
    struct Reading {
        char state = '?';
        int zombie_status = -1;
    };
    static Reading read_process(pid_t process);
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
    void take_output(const char* bytes, size_t length);
    void note_private_mode(char c);
    static int on_terminal_property(int property, void* value, void* self);

    int master_ = -1;
    int input_ = -1;      // the write end of the input pipe
    int output_ = -1;     // the read end of the output pipe
    int slave_ = -1;      // kept open so the settings can be read after the exit
    pid_t child_ = -1;    // the process started, whose exit is awaited
    pid_t program_ = -1;  // the command's own process
    bool exited_ = false;
    int status_ = 0;
    VTerm* vterm_ = nullptr;
    std::string stty_at_start_;
    struct termios settings_at_start_ {};
    PrivateModes modes_{};           // the properties libvterm reported, the modes written
    PrivateModes modes_at_start_{};  // as a new terminal has them
    std::string sequence_;           // a control sequence begun in the output read so far
    std::string piped_output_;
    std::string recent_output_;  // the end of the output, where the mark is looked for
    size_t output_taken_ = 0;
    std::string output_tail_;  // the end of the output, never cleared
    int marks_ = 0;
};

// ---- The terminal's settings, compared whole --------------------------------
//
// Each mode the program puts the terminal in is derived here, by a rule of
// its own, from the settings the program found; a check compares every
// setting with it: the four flag words, the line discipline, the speeds and
// every control character.

// One line for each setting that differs between `expected` and `actual`,
// naming the flag or the control character; empty when they are the same.
std::string settings_differences(const struct termios& expected, const struct termios& actual);

// The settings a newly opened pseudo-terminal has: the ones every test's
// terminal, and every job of a shell that did not change them, is found in.
const struct termios& new_terminal_settings();

// The settings that `stty -g` printed.
struct termios parse_stty(const std::string& stty_g);

// The key wait's raw mode: each key delivered as it is pressed, unaltered,
// without echo; Ctrl+C, Ctrl+Z, Ctrl+\, Ctrl+S, Ctrl+Q, Ctrl+V are keys.
struct termios key_wait_settings(const struct termios& found);
// The mode a number is read in: the line editor's when the program was
// built with one (its own editing and echo, each byte as typed, signals
// from keys kept), else the line mode found.
struct termios prompt_settings(const struct termios& found);

// Whether `settings` are, whole, the ones found (`found`, or a new
// terminal's), the prompt's mode or the key wait's mode derived from them.
bool is_line_mode_with_echo(const struct termios& settings);
bool is_line_mode_with_echo(const struct termios& settings, const struct termios& found);
bool is_prompt_mode(const struct termios& settings);
bool is_prompt_mode(const struct termios& settings, const struct termios& found);
bool is_key_wait_mode(const struct termios& settings);
bool is_key_wait_mode(const struct termios& settings, const struct termios& found);

}  // namespace e2e
