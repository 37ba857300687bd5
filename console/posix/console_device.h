// SPDX-License-Identifier: GPL-3.0-or-later
// The console's screen and keyboard on POSIX systems: the controlling
// terminal (/dev/tty), reached directly, whatever standard input and output
// are connected to.
#pragma once

#include <string>

#include "key_decoder.h"

namespace console::posix {

class ConsoleDevice {
public:
    // Opens the controlling terminal; without one, every operation is a no-op
    // and wait_for_key() fails at once.
    ConsoleDevice();
    ~ConsoleDevice();
    ConsoleDevice(const ConsoleDevice&) = delete;
    ConsoleDevice& operator=(const ConsoleDevice&) = delete;

    // Blanks the visible screen and puts the cursor at the top-left, where
    // the terminal can: on one without that capability it does nothing.
    void clear();

    // Switches the terminal to raw input for as long as it takes to read the
    // bytes of one key press with a code, then back. True with the press in
    // `key`; false when the terminal cannot be read or switched to raw input,
    // or its settings cannot be given back after the key (the key is then
    // lost).
    bool wait_for_key(Key& key);

private:
    int fd_ = -1;
    std::string clear_sequence_;     // the terminal's clear, or empty
    KeyDecoder::Encoding encoding_;  // how the terminal sends characters
};

}  // namespace console::posix
