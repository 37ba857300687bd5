// Raw input mode of a terminal, entered for the duration of one key wait.
#pragma once

namespace console::posix {

// Enters raw mode on the terminal `fd` for its lifetime. The terminal's
// previous settings are kept where restore_terminal() (and so a signal
// handler) can put them back.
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

}  // namespace console::posix
