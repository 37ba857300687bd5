// SPDX-License-Identifier: GPL-3.0-or-later
// What a Windows text stream makes of the bytes read from a handle: the pair
// carriage return and line feed becomes one line feed, a carriage return on
// its own stays, and Ctrl+Z (byte 26) ends the input for good.
#pragma once

#include <cstddef>

namespace console::windows {

// Folds the bytes of successive reads into text. A carriage return that ends
// one read is handed on at once, as what stands after it may be long in
// coming (a pipe kept open, a console without line input); a line feed that
// begins the next read is then dropped, so that CR LF split between two
// reads still gives one line end.
class TextModeInput {
public:
    // The text that the `length` bytes of one read give, written to `text`,
    // which has room for `length` bytes; returns its length. After a Ctrl+Z
    // the input has ended, and later reads give nothing.
    std::size_t take(const char* bytes, std::size_t length, char* text);

    // The input has no more bytes.
    void finish() { ended_ = true; }

    // True once a Ctrl+Z or the end of the input was seen.
    bool ended() const { return ended_; }

private:
    bool ended_ = false;
    bool carriage_return_ended_read_ = false;  // the last byte taken was a CR that ended a read
};

}  // namespace console::windows
