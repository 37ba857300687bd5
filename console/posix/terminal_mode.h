// The terminal's input mode while the program has changed it (raw input for
// a key wait, the line editor's mode while a line is edited), and the one
// mechanism that gives the terminal back: a guard on the normal path, and
// signal handlers for deaths and stops at any moment in between.
//
// Job control decides who may touch the controlling terminal's settings:
// only a process in its foreground process group. A job stopped and put in the
// background leaves the settings to the shell, which keeps its own copy; it
// takes its mode again when it is continued in the foreground.
#pragma once

#include <csignal>
#include <string_view>
#include <termios.h>

namespace console::posix {

// True when the process may set the settings of the terminal `fd`: it is in
// the foreground of its controlling terminal, or `fd` is another terminal.
// Async-signal-safe; keeps errno.
bool in_foreground(int fd);

// Waits until the process is in the foreground of the terminal `fd`: a
// background process is stopped by SIGTTOU here until the shell brings it to
// the foreground. True at once for a terminal that is not the controlling
// one: job control does not guard it. False when the terminal cannot be
// asked or the process could never get there (its process group is
// orphaned).
bool wait_for_foreground(int fd);

// After a read of the terminal `fd` failed with EIO: true when the system
// refused it because the process is in the background and ignores or holds
// SIGTTIN (the keys are another job's: no end of input), once the process is
// in the foreground again, the mode a stop gave back taken again. Stopped by
// SIGTTOU meanwhile where that stops it; else it looks again every moment.
// False for a hang-up or an error, and when the process could never get to
// the foreground (its process group is orphaned).
bool wait_after_a_refused_read(int fd);

// Sets the settings of the terminal `fd` at once (keys typed ahead survive
// the switch), again when interrupted; false when they could not be set.
// Async-signal-safe.
bool set_settings(int fd, const struct termios& settings);

// One changed mode of a terminal: the settings found before the change and
// the ones the program works in, and control sequences written when the
// terminal is given back and when the changed mode is taken again.
//
// While the program is stopped the user may change the settings (`stty` in
// the shell). When it is continued in the foreground after a stop gave the
// terminal back, the settings it finds then are the found ones from there
// on, and the changed mode is made again from them: by `derive`, or, without
// one, by changing in them what the change had changed in the old ones.
struct ChangedMode {
    int fd = -1;                  // the terminal whose settings changed
    struct termios found {};      // given back on deaths, stops and the end
    struct termios changed {};    // taken again when continued in the foreground
    int output_fd = -1;           // where the sequences go, or -1
    std::string_view leave = {};  // written when the terminal is given back
    std::string_view enter = {};  // written when the changed mode is taken again
    // Makes the changed mode from found settings; async-signal-safe.
    void (*derive)(const struct termios& found, struct termios& changed) = nullptr;
    // Called by take_continued() after the settings were found anew, for
    // whoever made the mode and keeps a copy of the found settings of its own
    // (the line editor): outside the signal handlers, in the foreground.
    void (*renew)() = nullptr;
};

// Records `mode` as the terminal's mode from now on, for the signal handlers.
// The program has already set `mode.changed` on the terminal. The views must
// outlive the record.
void hold_mode(const ChangedMode& mode);

// Forgets the recorded mode without touching the terminal, for a mode that
// whoever made it has just undone.
void release_mode();

// Puts the found settings back if a mode is recorded, and forgets it; only
// in the foreground. Harmless without one. Async-signal-safe. False if the
// settings could not be restored.
bool restore_terminal();

// The settings found, as recorded; false without a recorded mode.
bool found_settings(struct termios& found);

// True once after the process was continued and took the recorded mode
// again in the foreground, so that what was on the screen can be drawn
// again. A job continued in the background by `bg` and brought back by `fg`
// gets no signal then: when the mode is still given back for a stop and the
// process is in the foreground, it is taken again here. When the settings
// were found anew, the mode's `renew` is called here first.
bool take_continued();

// True when the last SIGCONT came from the job-control shell that reported
// the stop and continues the job (`fg`, `bg`), having written its own lines
// under the program's: a process of the program's own session that is one
// of its parents, the shell itself or whoever the shell started it through
// (a script, a program that passes the continue on). A continue sent from
// elsewhere (a kill from another terminal, a debugger, another job or a
// helper of the same session) finds the screen as the program left it.
bool continued_by_the_shell();

// Holds back the signals the handlers below take, while the mode record or
// the terminal's mode changes, so that a handler never sees them half-done.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// While `deferred`, the handlers of SIGTERM, SIGHUP, SIGINT and SIGQUIT only
// note the signal, for the line editor to end the program by it once it has
// moved past its line: it defers them while a line is edited, and ends the
// program by the signal noted after each key and each wait for one, and at
// the line's end. Meanwhile the waits for the foreground here give up at
// once when a signal was noted.
void defer_deaths(bool deferred);

// The fatal signal noted while deaths were deferred, or 0.
int deferred_death();

// Gives the terminal back and ends the program by `signal_number`, a fatal
// signal whose handler is ours. Async-signal-safe.
[[noreturn]] void die_of(int signal_number);

// Makes the terminal survive signals sent while a mode is recorded: SIGTERM,
// SIGHUP, SIGINT and SIGQUIT give it back and then end the program by that
// same signal; SIGTSTP gives it back and stops, and SIGCONT takes the mode
// again. Signals the program was started with ignored stay ignored.
void install_signal_handlers();

}  // namespace console::posix
