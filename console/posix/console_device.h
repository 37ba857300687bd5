// The controlling terminal (/dev/tty), reached directly, whatever standard
// input and output are connected to.
#pragma once

#include <string>

#include "key_decoder.h"

namespace console::posix {

class Terminal {
public:
    // Opens the controlling terminal; without one, every operation is a no-op
    // and wait_for_key() fails at once.
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Blanks the visible screen and puts the cursor at the top-left, where
    // the terminal can: on one without that capability it does nothing.
    void clear();

    // Switches the terminal to raw input for as long as it takes to read the
    // bytes of one key press, then back. Returns the key, or nothing when the
    // terminal cannot be read or switched.
    bool wait_for_key(Key& key);

private:
    int fd_ = -1;
    std::string clear_sequence_;  // the terminal's clear, or empty
};

}  // namespace console::posix
