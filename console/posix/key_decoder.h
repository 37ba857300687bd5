// SPDX-License-Identifier: GPL-3.0-or-later
// Turns the bytes a terminal sends for key presses into key codes.
//
// Pure: bytes in, one at a time, and word of a timeout in; keys out, each a
// Key of one code (a character's code point) or of two (0 and the key's
// number). It does no I/O: the terminal layer reads a byte at a time and
// stops once a key is complete, so the rest of the input stays for whoever
// reads next. The sequences it knows are listed atop key_decoder.cpp.
#pragma once

#include <chrono>

#include "../console.h"

namespace console::posix {

class KeyDecoder {
public:
    // How long the rest of a key may take once its first byte has come. A
    // terminal sends the bytes of one key together; after a lone Esc nothing
    // follows.
    static constexpr std::chrono::milliseconds rest_of_key_timeout{50};

    // The most bytes one key press takes. No terminal sends a key this long;
    // bytes that would make it longer (CSI parameters without a final byte,
    // escapes doubled again and again) break the press off without a key, so
    // that a wait for a key ends whatever comes.
    static constexpr int longest_key = 32;

    // The key number, after 0, of a complete sequence that no table atop
    // key_decoder.cpp knows: past every PC key number.
    static constexpr int unknown_key = 255;

    enum class Status {
        need_more,  // the key is not complete: wait for another byte
        key,        // a key press with a code is complete: see Result::key
        no_key,     // a key press without a code ended (a sequence cut off
                    // or broken off); nothing to return, go on waiting
    };
    struct Result {
        Status status = Status::need_more;
        Key key{};
    };

    // How the terminal sends a character: UTF-8, a character of one to four
    // bytes; or an encoding of one byte a character (ISO-8859-1, KOI8-R), in
    // which a byte past ASCII is a key of its own at once.
    enum class Encoding { utf8, single_byte };

    explicit KeyDecoder(Encoding encoding = Encoding::utf8) : encoding_(encoding) {}

    // Takes the next byte from the terminal.
    Result add(unsigned char byte);

    // No further byte came within rest_of_key_timeout of the last one: the
    // key press begun ends, with a key or without. need_more when none had
    // begun.
    Result timeout();

    // True while a key has begun and is not complete.
    bool in_key() const { return state_ != State::idle; }

private:
    // Where the decoder stands in a key press; each has its method below.
    enum class State {
        idle,                 // between key presses
        escape,               // after ESC
        csi,                  // after CSI (ESC [), no parameter yet
        csi_first_parameter,  // in the digits of a CSI's first parameter
        csi_rest,             // in a CSI past its first parameter
        linux_fkey,           // after CSI [, the linux console's F-key prefix
        ss3,                  // after SS3 (ESC O)
        ss3_rest,             // in an SS3's parameters, before its final byte
        utf8,                 // in a character of more than one byte
    };

    Result step(unsigned char byte);
    Result start(unsigned char byte);
    Result after_escape(unsigned char byte);
    Result after_csi(unsigned char byte);
    Result in_csi_first_parameter(unsigned char byte);
    Result in_csi_rest(unsigned char byte);
    Result after_linux_fkey_prefix(unsigned char byte);
    Result after_ss3(unsigned char byte);
    Result in_ss3_rest(unsigned char byte);
    Result in_utf8(unsigned char byte);
    Result finish_csi(unsigned char final_byte);
    Result finish_ss3(unsigned char final_byte);
    Result finish(Key key);
    Result finish_unknown_key();
    Result finish_without_key();

    Encoding encoding_;  // how the terminal sends characters
    State state_ = State::idle;
    int key_bytes_ = 0;          // how many bytes the key press has taken
    int csi_parameter_ = 0;      // a CSI's first numeric parameter, or 0
    bool csi_private_ = false;   // the CSI began with a private marker
    int utf8_lead_ = 0;          // the first byte of a UTF-8 character
    int utf8_missing_ = 0;       // continuation bytes still to come
    int utf8_code_point_ = 0;    // the bits of the character so far
    int utf8_next_low_ = 0x80;   // the range the next continuation byte
    int utf8_next_high_ = 0xBF;  // must be in for a well-formed character
};

}  // namespace console::posix
