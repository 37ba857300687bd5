// The Windows console's keyboard and screen, opened by their device names,
// so that they are reached whatever standard input and output are.
#pragma once

#include <windows.h>

#include "../key_decoder.h"

namespace console::windows {

class Console {
public:
    // Opens "CONIN$" and "CONOUT$" and records the screen's size and text
    // attribute as they are now. Without a console, clear() does nothing and
    // wait_for_key() fails at once.
    Console();
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Fills the recorded width x height cells from the top-left with blanks
    // in the recorded attribute, then puts the cursor at the top-left.
    void clear();

    // Puts the cursor at a column and row counted from 1.
    void gotoxy(int column, int row);

    // Switches the keyboard to raw input for as long as it takes to read one
    // key press with a code, then back. Returns the key, or false when the
    // keyboard cannot be read or its mode cannot be changed or restored.
    bool wait_for_key(Key& key);

private:
    HANDLE keyboard_ = INVALID_HANDLE_VALUE;  // "CONIN$"
    HANDLE screen_ = INVALID_HANDLE_VALUE;    // "CONOUT$"
    SHORT width_ = 0;                         // the screen's width in cells
    SHORT height_ = 0;                        // the screen's height in cells
    WORD attribute_ = 0;                      // colours at start-up
};

}  // namespace console::windows
