// What a Windows text stream makes of the bytes read from a handle: the pair
// carriage return and line feed becomes one line feed, a carriage return on
// its own stays, and Ctrl+Z (byte 26) ends the input for good.
#pragma once

#include <cstddef>

namespace console::windows {

// Folds the bytes of successive reads into text. A carriage return that ends
// one read is held back until the next read, or the end of the input, shows
// whether a line feed follows it.
class TextModeInput {
public:
    // The text that the `length` bytes of one read give, written to `text`,
    // which has room for `length` + 1 bytes (a carriage return held back from
    // the read before may go first); returns its length. After a Ctrl+Z the
    // input has ended, and later reads give nothing.
    std::size_t take(const char* bytes, std::size_t length, char* text);

    // The input has no more bytes: writes to `text` what was held back (a
    // carriage return, at most one byte) and returns its length.
    std::size_t finish(char* text);

    // True once a Ctrl+Z or the end of the input was seen.
    bool ended() const { return ended_; }

private:
    bool ended_ = false;
    bool carriage_return_held_ = false;  // the last byte taken was a CR
};

}  // namespace console::windows
