// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows console's keyboard and screen, opened by their device names,
// so that they are reached whatever standard input and output are.
#pragma once

#include <windows.h>

#include "../console.h"
#include "key_event.h"

namespace console::windows {

class ConsoleDevice {
public:
    // Opens "CONIN$" and "CONOUT$". Without a console, or in one that
    // nobody can see or type into (without a window, or with its window
    // hidden from the start), clear() does nothing and wait_for_key() fails
    // at once.
    ConsoleDevice();
    ~ConsoleDevice();
    ConsoleDevice(const ConsoleDevice&) = delete;
    ConsoleDevice& operator=(const ConsoleDevice&) = delete;

    // Fills the whole screen buffer, at its size and in its text attribute as
    // they are now, with blanks, then puts the cursor at the top-left. The
    // buffer may have been resized since the start (a console window that
    // was widened, say).
    void clear();

    // Puts the cursor at a column and row counted from 1.
    void gotoxy(int column, int row);

    // Gives the next key press: switches the keyboard to raw input for as
    // long as it takes to read a key press with a code, then back. A held
    // key's record (many presses in one) gives its first press, and the
    // others go back to the console's input, before what was typed after
    // them: they are the next read's, as keys typed ahead are. Returns false
    // when the keyboard cannot be read or its mode cannot be changed or
    // restored; a press read then stays for the next call, which returns it
    // at once.
    bool wait_for_key(Key& key);

private:
    bool read_key_press();
    void give_back_presses(INPUT_RECORD held);

    HANDLE keyboard_ = INVALID_HANDLE_VALUE;  // "CONIN$"
    HANDLE screen_ = INVALID_HANDLE_VALUE;    // "CONOUT$"
    KeyEvents key_events_;                    // the press read and not yet returned
};

// For a read that Ctrl+C or Ctrl+Break interrupted. The console control
// handling, on a thread of its own, ends the program as Windows ends a
// console program on Ctrl+C (exit status STATUS_CONTROL_C_EXIT, nothing more
// written, the keyboard in the mode it was found in); this gives it a moment
// and returns, for the read to be retried. It comes back only when the
// program was started with Ctrl+C ignored (as "start /b" starts programs),
// or when the handling is slow; then it ends the program during the next
// read.
void await_control_handling();

// Ends the program at once with the exit status `status`, the keyboard in
// the mode it was found in, as no Ctrl+C handling can change it meanwhile.
[[noreturn]] void end_program(UINT status);

}  // namespace console::windows
