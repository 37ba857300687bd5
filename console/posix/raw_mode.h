// Raw input mode of the terminal, entered for the duration of one key wait,
// and the one mechanism that gives the terminal back: the RawMode guard on
// the normal path, and signal handlers for deaths and stops during a wait.
#pragma once

namespace console::posix {

// Enters raw mode on the terminal `fd` for its lifetime. The terminal's
// previous settings are kept where the signal handlers find them.
class RawMode {
public:
    explicit RawMode(int fd);
    ~RawMode();
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    // False when the terminal's settings could not be read or changed.
    bool active() const { return active_; }

private:
    bool active_ = false;
};

// Puts the terminal's settings back if raw mode is on; harmless otherwise.
// Async-signal-safe. Returns false if the settings could not be restored.
bool restore_terminal();

// Makes the terminal survive signals sent during a key wait: SIGTERM,
// SIGHUP, SIGINT and SIGQUIT restore it and then end the program by that
// same signal; SIGTSTP restores it and stops, and SIGCONT re-enters raw mode.
// Signals the program was started with ignored stay ignored.
void install_signal_handlers();

}  // namespace console::posix
