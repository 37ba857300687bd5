// SPDX-License-Identifier: GPL-3.0-or-later
// Key sequences decoded here, as terminals send them (ESC is byte 27, CSI is
// ESC [, SS3 is ESC O). Four tables below hold them, in this order:
//
// Keys by the final byte of a CSI or SS3 sequence, whatever parameters the
// CSI has (with Shift, Ctrl or Alt, xterm sends CSI 1;<modifier> A...):
//   A B C D    Up, Down, Right, Left   CSI (normal mode), SS3 (application mode)
//   a b c d    Up, Down, Right, Left   rxvt: CSI with Shift, SS3 with Ctrl
//   H F        Home, End               CSI, SS3 (xterm)
//   E G        keypad 5, Num Lock off  CSI and SS3 E (xterm), CSI G (linux console)
//   P Q R S    F1-F4                   SS3 (xterm), CSI 1;<modifier> (with one)
//   Z          Shift+Tab               CSI
//
// Keys by the number of a "CSI <number> ~" sequence; rxvt ends it with $
// for Shift, ^ for Ctrl and @ for both instead of ~:
//   1 4        Home, End               linux console, tmux
//   7 8        Home, End               rxvt
//   2 3 5 6    Insert, Delete, PgUp, PgDn
//   11-15      F1-F5                   rxvt (15 for F5 also elsewhere)
//   17-21      F6-F10
//   23 24      F11, F12
//
// Keys by the letter after CSI [, the linux console's function keys:
//   A-E        F1-F5
//
// Characters by the final byte of an SS3 sequence, the numeric keypad in
// application mode (vt100, xterm, rxvt):
//   M          Enter
//   j k l m    * + , -
//   n o        . /
//   p-y        0-9
//   X          =
//
// Alt with a key is ESC, then the key's own bytes; ESC doubled is one
// prefix. Alt with a letter or a digit has a key number of its own, Alt with
// any other key is that key; ESC [ and ESC O alone, at the timeout, are
// Alt+[ and Alt+O, and ESC alone is Esc. Backspace is 8 whether the terminal
// sends 8 or 127. NUL (Ctrl+@, Ctrl+Space) has no character: it is the key
// number 3, as the PC's Ctrl+@. A character past ASCII is one key: its
// UTF-8 bytes, with its code point as the code; or in a terminal of a
// single-byte encoding its one byte, whatever follows it, with the byte as
// the code.
//
// Any other complete sequence is a key all the same, one the tables do not
// know: a CSI up to its final byte (0x40-0x7E; its parameter and
// intermediate bytes, 0x20-0x3F, before it), an SS3 or a linux console's
// CSI [ up to theirs. Each is one key press, the key number unknown_key, so
// that any key ends a key wait, whole. A CSI with a private marker (one of
// < = > ? first) is a report of the terminal's, never a key of the tables.
// Only a sequence cut off by the timeout, broken off by a control byte, or
// longer than longest_key is no key at all.

#include "key_decoder.h"

#include <span>

namespace console::posix {
namespace {

// PC key numbers, delivered as the second code of a key without a character.
enum PcKey : int {
    shift_tab = 15,
    alt_o = 24,
    alt_left_bracket = 26,
    f1 = 59,
    f2 = 60,
    f3 = 61,
    f4 = 62,
    f5 = 63,
    f6 = 64,
    f7 = 65,
    f8 = 66,
    f9 = 67,
    f10 = 68,
    home = 71,
    up = 72,
    page_up = 73,
    left = 75,
    right = 77,
    end = 79,
    down = 80,
    page_down = 81,
    insert = 82,
    delete_key = 83,
    keypad_5 = 76,  // with Num Lock off
    alt_1 = 120,    // Alt+1 ... Alt+9, Alt+0 are 120-129
    f11 = 133,
    f12 = 134,
    ctrl_at = 3,  // the NUL character: Ctrl+@, Ctrl+Space, Ctrl+2
};

// One row of a table below: what ends a sequence, and its key.
struct KeyRow {
    int ending;  // a final byte, a number or a letter
    int key;
};

// The four tables of the opening comment, row for row, laid out by hand.
// clang-format off

// Keys by the final byte of a CSI or SS3 sequence.
constexpr KeyRow keys_by_final_byte[] = {
    {'A', up}, {'B', down}, {'C', right}, {'D', left},  // CSI (normal mode), SS3 (application mode)
    {'a', up}, {'b', down}, {'c', right}, {'d', left},  // rxvt: CSI with Shift, SS3 with Ctrl
    {'H', home}, {'F', end},                            // CSI, SS3 (xterm)
    {'E', keypad_5}, {'G', keypad_5},                   // CSI and SS3 E (xterm), CSI G (linux console)
    {'P', f1}, {'Q', f2}, {'R', f3}, {'S', f4},         // SS3 (xterm), CSI 1;<modifier> (with one)
    {'Z', shift_tab},                                   // CSI
};

// Keys by the number of a "CSI <number> ~" sequence.
constexpr KeyRow keys_by_tilde_number[] = {
    {1, home}, {4, end},                                          // linux console, tmux
    {7, home}, {8, end},                                          // rxvt
    {2, insert}, {3, delete_key}, {5, page_up}, {6, page_down},
    {11, f1}, {12, f2}, {13, f3}, {14, f4}, {15, f5},             // rxvt (15 for F5 also elsewhere)
    {17, f6}, {18, f7}, {19, f8}, {20, f9}, {21, f10},
    {23, f11}, {24, f12},
};

// Keys by the letter after CSI [, the linux console's function keys.
constexpr KeyRow keys_by_linux_fkey_letter[] = {
    {'A', f1}, {'B', f2}, {'C', f3}, {'D', f4}, {'E', f5},
};

// Characters by the final byte of an SS3 sequence, the keypad in application
// mode.
constexpr KeyRow characters_by_keypad_final_byte[] = {
    {'M', '\r'},
    {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'},
    {'n', '.'}, {'o', '/'},
    {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'},
    {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'},
    {'X', '='},
};

// clang-format on

// The key a table gives for `ending`, or 0 when it has none.
int key_in(std::span<const KeyRow> table, int ending) {
    for (const KeyRow& row : table)
        if (row.ending == ending) return row.key;
    return 0;
}

constexpr unsigned char escape = 27;

Key extended(int number) { return Key{0, number}; }

// The PC key numbers of Alt with a letter: the keyboard's scan codes.
int alt_letter_number(unsigned char letter) {
    static constexpr int by_letter[26] = {
        30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a-m
        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n-z
    };
    if (letter >= 'a' && letter <= 'z') return by_letter[letter - 'a'];
    return by_letter[letter - 'A'];
}

bool is_letter(unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }
bool is_digit(unsigned char b) { return b >= '0' && b <= '9'; }

// A CSI's parameter and intermediate bytes, digits included.
bool is_csi_middle_byte(unsigned char b) { return b >= 0x20 && b <= 0x3F; }
// What makes a CSI private: a terminal's report, not a key.
bool is_private_marker(unsigned char b) { return b >= 0x3C && b <= 0x3F; }
// What ends "CSI <number>" for a key of the tilde table: ~, or rxvt's $
// (Shift), ^ (Ctrl) and @ (Ctrl+Shift).
bool ends_numbered_key(unsigned char b) { return b == '~' || b == '$' || b == '^' || b == '@'; }
bool is_final_byte(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// A CSI parameter stops growing once past this, far beyond any key's number,
// so that a long one cannot overflow.
constexpr int parameter_cap = 1000;

}  // namespace

KeyDecoder::Result KeyDecoder::finish(Key key) {
    state_ = State::idle;
    return Result{Status::key, key};
}

KeyDecoder::Result KeyDecoder::finish_unknown_key() { return finish(extended(unknown_key)); }

KeyDecoder::Result KeyDecoder::finish_without_key() {
    state_ = State::idle;
    return Result{Status::no_key, Key{}};
}

KeyDecoder::Result KeyDecoder::add(unsigned char byte) {
    key_bytes_ = state_ == State::idle ? 1 : key_bytes_ + 1;
    const Result result = step(byte);
    if (result.status == Status::need_more && key_bytes_ >= longest_key) return finish_without_key();
    return result;
}

KeyDecoder::Result KeyDecoder::step(unsigned char byte) {
    switch (state_) {
    case State::idle: return start(byte);
    case State::escape: return after_escape(byte);
    case State::csi: return after_csi(byte);
    case State::csi_first_parameter: return in_csi_first_parameter(byte);
    case State::csi_rest: return in_csi_rest(byte);
    case State::linux_fkey: return after_linux_fkey_prefix(byte);
    case State::ss3: return after_ss3(byte);
    case State::ss3_rest: return in_ss3_rest(byte);
    case State::utf8: return in_utf8(byte);
    }
    return finish_without_key();
}

KeyDecoder::Result KeyDecoder::timeout() {
    switch (state_) {
    case State::idle: return Result{};
    case State::escape: return finish(Key{escape});
    case State::csi: return finish(extended(alt_left_bracket));  // "ESC [" alone
    case State::ss3: return finish(extended(alt_o));             // "ESC O" alone
    case State::csi_first_parameter:
    case State::csi_rest:
    case State::linux_fkey:
    case State::ss3_rest: return finish_without_key();  // a sequence cut off
    case State::utf8: return finish(Key{utf8_lead_});   // a character cut off
    }
    return finish_without_key();
}

KeyDecoder::Result KeyDecoder::start(unsigned char byte) {
    if (byte == escape) {
        state_ = State::escape;
        return Result{};
    }
    if (byte == 127 || byte == 8) return finish(Key{8});
    // NUL (Ctrl+@, Ctrl+Space; also a Ctrl+D typed ahead in line mode, which
    // the terminal hands on as NUL once line mode is off) has no character
    // code of its own here: 0 marks a key with two codes. It is the PC's
    // Ctrl+@, 0 and then 3.
    if (byte == 0) return finish(extended(ctrl_at));
    if (byte < 0x80 || encoding_ == Encoding::single_byte) return finish(Key{byte});

    int missing = 0;
    int bits = 0;
    if (byte >= 0xC2 && byte <= 0xDF) {
        missing = 1;
        bits = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        missing = 2;
        bits = byte & 0x0F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        missing = 3;
        bits = byte & 0x07;
    } else {
        return finish(Key{byte});  // a byte that cannot start a character
    }
    // Well-formed UTF-8 narrows the first continuation byte after some lead
    // bytes: no overlong form (which could even spell the code 0, the mark
    // of a key without a character), no surrogate, nothing past U+10FFFF.
    utf8_next_low_ = byte == 0xE0 ? 0xA0 : byte == 0xF0 ? 0x90 : 0x80;
    utf8_next_high_ = byte == 0xED ? 0x9F : byte == 0xF4 ? 0x8F : 0xBF;
    state_ = State::utf8;
    utf8_lead_ = byte;
    utf8_missing_ = missing;
    utf8_code_point_ = bits;
    return Result{};
}

KeyDecoder::Result KeyDecoder::after_escape(unsigned char byte) {
    if (byte == '[') {
        state_ = State::csi;
        csi_parameter_ = 0;
        csi_private_ = false;
        return Result{};
    }
    if (byte == 'O') {
        state_ = State::ss3;
        return Result{};
    }
    // Escape doubled (some terminals send Alt+arrow so): still one prefix.
    if (byte == escape) return Result{};
    if (is_letter(byte)) return finish(extended(alt_letter_number(byte)));
    if (byte >= '1' && byte <= '9') return finish(extended(alt_1 + (byte - '1')));
    if (byte == '0') return finish(extended(alt_1 + 9));
    // Alt with any other key: the key itself.
    state_ = State::idle;
    return start(byte);
}

KeyDecoder::Result KeyDecoder::after_csi(unsigned char byte) {
    // Only here, before any parameter, is "[" the linux console's prefix;
    // anywhere later in a CSI it is a final byte.
    if (byte == '[') {
        state_ = State::linux_fkey;
        return Result{};
    }
    if (is_digit(byte)) {
        state_ = State::csi_first_parameter;
        csi_parameter_ = byte - '0';
        return Result{};
    }
    if (is_csi_middle_byte(byte)) {  // a private marker such as "?", a ";"
        state_ = State::csi_rest;
        csi_private_ = is_private_marker(byte);
        return Result{};
    }
    if (is_final_byte(byte)) return finish_csi(byte);
    return finish_without_key();  // a control byte breaks the sequence off
}

KeyDecoder::Result KeyDecoder::in_csi_first_parameter(unsigned char byte) {
    if (is_digit(byte)) {
        if (csi_parameter_ < parameter_cap) csi_parameter_ = csi_parameter_ * 10 + (byte - '0');
        return Result{};
    }
    // rxvt's "CSI <number> $" (Shift with the key) is complete, although $
    // is not a final byte.
    if (byte == '$') return finish_csi(byte);
    if (is_csi_middle_byte(byte)) {
        state_ = State::csi_rest;
        return Result{};
    }
    if (is_final_byte(byte)) return finish_csi(byte);
    return finish_without_key();
}

KeyDecoder::Result KeyDecoder::in_csi_rest(unsigned char byte) {
    if (is_csi_middle_byte(byte)) return Result{};
    if (is_final_byte(byte)) return finish_csi(byte);
    return finish_without_key();
}

KeyDecoder::Result KeyDecoder::finish_csi(unsigned char final_byte) {
    if (csi_private_) return finish_unknown_key();
    const int number = ends_numbered_key(final_byte) ? key_in(keys_by_tilde_number, csi_parameter_)
                                                     : key_in(keys_by_final_byte, final_byte);
    return number != 0 ? finish(extended(number)) : finish_unknown_key();
}

KeyDecoder::Result KeyDecoder::after_linux_fkey_prefix(unsigned char byte) {
    if (!is_final_byte(byte)) return finish_without_key();
    const int number = key_in(keys_by_linux_fkey_letter, byte);
    return number != 0 ? finish(extended(number)) : finish_unknown_key();
}

KeyDecoder::Result KeyDecoder::after_ss3(unsigned char byte) {
    // Some terminals put a modifier between SS3 and its final byte, as in
    // "ESC O 2 P" for Shift+F1.
    if (is_csi_middle_byte(byte)) {
        state_ = State::ss3_rest;
        return Result{};
    }
    if (is_final_byte(byte)) return finish_ss3(byte);
    return finish_without_key();
}

KeyDecoder::Result KeyDecoder::in_ss3_rest(unsigned char byte) {
    if (is_csi_middle_byte(byte)) return Result{};
    if (is_final_byte(byte)) return finish_ss3(byte);
    return finish_without_key();
}

KeyDecoder::Result KeyDecoder::finish_ss3(unsigned char final_byte) {
    if (const int number = key_in(keys_by_final_byte, final_byte); number != 0) return finish(extended(number));
    if (const int character = key_in(characters_by_keypad_final_byte, final_byte); character != 0) {
        return finish(Key{character});
    }
    return finish_unknown_key();
}

KeyDecoder::Result KeyDecoder::in_utf8(unsigned char byte) {
    // A byte that does not continue the character well-formed ends it
    // malformed; the byte is part of this key press, so it is not left for
    // the next one.
    if (byte < utf8_next_low_ || byte > utf8_next_high_) return finish(Key{utf8_lead_});
    utf8_next_low_ = 0x80;
    utf8_next_high_ = 0xBF;
    utf8_code_point_ = (utf8_code_point_ << 6) | (byte & 0x3F);
    if (--utf8_missing_ > 0) return Result{};
    return finish(Key{utf8_code_point_});
}

}  // namespace console::posix
