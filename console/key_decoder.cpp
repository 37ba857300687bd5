// Key sequences decoded here, as terminals send them (ESC is byte 27, CSI is
// ESC [, SS3 is ESC O):
//
//   Up / Down / Right / Left     CSI A/B/C/D, SS3 A/B/C/D (application mode),
//                                CSI 1;<modifier> A... (with Shift, Ctrl, Alt)
//   Home / End                   CSI H/F, SS3 H/F (xterm), CSI 1~/4~ (linux
//                                console, tmux), CSI 7~/8~ (rxvt)
//   Insert, Delete, PgUp, PgDn   CSI 2~, 3~, 5~, 6~
//   F1-F4                        SS3 P-S (xterm), CSI 11~-14~ (rxvt),
//                                CSI [A-[D (linux console), CSI 1;<mod> P-S
//   F5                           CSI 15~, CSI [E (linux console)
//   F6-F12                       CSI 17~-21~, 23~, 24~
//   Shift+Tab                    CSI Z
//   Alt+key                      ESC, then the key's own bytes
//   Ctrl+@ / Ctrl+Space          NUL
//
// Any other CSI sequence is consumed whole, up to its final byte (0x40-0x7E),
// and yields no key. Backspace is 8 whether the terminal sends 8 or 127.

#include "key_decoder.h"

namespace console {
namespace {

// PC key numbers, delivered as the second code of a key without a character.
enum PcKey : int {
    shift_tab = 15,
    f1 = 59,  // F1-F10 are 59-68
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
    f11 = 133,
    f12 = 134,
    alt_1 = 120,  // Alt+1 ... Alt+9, Alt+0 are 120-129
    alt_left_bracket = 26,
    alt_o = 24,
    ctrl_at = 3,  // the NUL character: Ctrl+@, Ctrl+Space, Ctrl+2
};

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

// The key a CSI or SS3 sequence ends with, by its final byte, or 0.
int key_by_final_byte(unsigned char final_byte) {
    switch (final_byte) {
    case 'A': return up;
    case 'B': return down;
    case 'C': return right;
    case 'D': return left;
    case 'H': return home;
    case 'F': return end;
    case 'P': return f1;
    case 'Q': return f1 + 1;
    case 'R': return f1 + 2;
    case 'S': return f1 + 3;
    case 'Z': return shift_tab;
    default: return 0;
    }
}

// The key of a "CSI <number> ~" sequence, or 0.
int key_by_tilde_number(int number) {
    switch (number) {
    case 1:
    case 7: return home;
    case 2: return insert;
    case 3: return delete_key;
    case 4:
    case 8: return end;
    case 5: return page_up;
    case 6: return page_down;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return f1 + (number - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return f1 + 5 + (number - 17);
    case 23: return f11;
    case 24: return f12;
    default: return 0;
    }
}

}  // namespace

KeyDecoder::Result KeyDecoder::finish(Key key) {
    state_ = State::idle;
    return Result{Status::key, key};
}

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
    case State::csi: return in_csi(byte);
    case State::csi_linux_fkey:
        if (byte >= 'A' && byte <= 'E') return finish(extended(f1 + (byte - 'A')));
        return finish_without_key();
    case State::ss3: {
        const int number = key_by_final_byte(byte);
        return number != 0 ? finish(extended(number)) : finish_without_key();
    }
    case State::utf8:
        // A byte that does not continue the character well-formed ends it
        // malformed; the byte is part of this key press, so it is not left
        // for the next one.
        if (byte < utf8_next_low_ || byte > utf8_next_high_) return finish(Key{utf8_lead_});
        utf8_next_low_ = 0x80;
        utf8_next_high_ = 0xBF;
        utf8_code_point_ = (utf8_code_point_ << 6) | (byte & 0x3F);
        if (--utf8_missing_ > 0) return Result{};
        return finish(Key{utf8_code_point_});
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
    if (byte < 0x80) return finish(Key{byte});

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
        csi_first_parameter_ = true;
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

KeyDecoder::Result KeyDecoder::in_csi(unsigned char byte) {
    if (byte == '[' && csi_first_parameter_ && csi_parameter_ == 0) {
        state_ = State::csi_linux_fkey;
        return Result{};
    }
    if (byte >= '0' && byte <= '9') {
        if (csi_first_parameter_ && csi_parameter_ < 1000) csi_parameter_ = csi_parameter_ * 10 + (byte - '0');
        return Result{};
    }
    if (byte >= 0x20 && byte <= 0x3F) {  // other parameter and intermediate bytes
        csi_first_parameter_ = false;
        return Result{};
    }
    if (byte >= 0x40 && byte <= 0x7E) {
        const int number = byte == '~' ? key_by_tilde_number(csi_parameter_) : key_by_final_byte(byte);
        return number != 0 ? finish(extended(number)) : finish_without_key();
    }
    return finish_without_key();  // a control byte breaks the sequence off
}

KeyDecoder::Result KeyDecoder::timeout() {
    switch (state_) {
    case State::idle: return Result{};
    case State::escape: return finish(Key{escape});
    case State::csi:
        // "ESC [" alone is Alt+[, "ESC O" alone is Alt+O.
        if (csi_first_parameter_ && csi_parameter_ == 0) return finish(extended(alt_left_bracket));
        return finish_without_key();
    case State::ss3: return finish(extended(alt_o));
    case State::csi_linux_fkey: return finish_without_key();
    case State::utf8: return finish(Key{utf8_lead_});
    }
    return finish_without_key();
}

}  // namespace console
