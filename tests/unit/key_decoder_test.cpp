// SPDX-License-Identifier: GPL-3.0-or-later
// The key decoder: the bytes of one key press in, its codes out.

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/posix/key_decoder.h"

namespace {

using console::Key;
using console::posix::KeyDecoder;

// A key press that ended without a code (a sequence cut off or broken off),
// where a list of keys shows it; the decoder never gives a negative code.
const Key none{-1, -1};

// What the decoder made of the bytes fed to it, in order: one entry per key
// press that ended, its key or `none`.
struct Decoded {
    std::vector<Key> keys;
    bool in_key = false;  // a key press has begun and is not complete
};

Decoded feed(KeyDecoder& decoder, const std::string& bytes) {
    Decoded out;
    auto take = [&](KeyDecoder::Result r) {
        if (r.status == KeyDecoder::Status::key) out.keys.push_back(r.key);
        if (r.status == KeyDecoder::Status::no_key) out.keys.push_back(none);
    };
    for (unsigned char b : bytes) take(decoder.add(b));
    out.in_key = decoder.in_key();
    return out;
}

// What a timeout brings: the key wait saw no further byte within
// KeyDecoder::rest_of_key_timeout.
std::vector<Key> time_out(KeyDecoder& decoder) {
    const KeyDecoder::Result r = decoder.timeout();
    if (r.status == KeyDecoder::Status::key) return {r.key};
    if (r.status == KeyDecoder::Status::no_key) return {none};
    return {};
}

Key code(int c) { return Key{c}; }
Key extended(int number) { return Key{0, number}; }
// A complete sequence that no table of the decoder knows: a key all the same.
const Key unknown = extended(KeyDecoder::unknown_key);

// `first`, then `count` times `key`.
std::vector<Key> keys_after(std::vector<Key> first, int count, Key key) {
    first.insert(first.end(), count, key);
    return first;
}

// One row: the bytes a terminal sends, the key presses they complete, and
// what a timeout right after them brings: nothing when the last press is
// complete, or the end of the press still open (its key, or `none`).
struct Case {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
    std::vector<Key> then_timeout;

    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class KeySequences : public ::testing::TestWithParam<Case> {};

TEST_P(KeySequences, Decode) {
    const Case& c = GetParam();
    KeyDecoder decoder;
    const Decoded out = feed(decoder, c.bytes);
    EXPECT_EQ(out.keys, c.keys);
    EXPECT_EQ(out.in_key, !c.then_timeout.empty()) << "a key press left open before the timeout";
    EXPECT_EQ(time_out(decoder), c.then_timeout);
    EXPECT_FALSE(decoder.in_key()) << "a key press still open after the timeout";
}

// The cases are laid out by hand, one row or a few related rows a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, KeySequences,
    ::testing::Values(
        // Keys with a character code.
        Case{"letter", "a", {code('a')}, {}}, Case{"digit", "7", {code('7')}, {}},
        Case{"enter", "\r", {code(13)}, {}}, Case{"tab", "\t", {code(9)}, {}},
        Case{"space", " ", {code(32)}, {}},
        Case{"ctrl_c", "\x03", {code(3)}, {}}, Case{"ctrl_z", "\x1a", {code(26)}, {}},
        // NUL, from Ctrl+@ or Ctrl+Space: two codes, as the PC's Ctrl+@.
        Case{"nul", std::string(1, '\0'), {extended(3)}, {}},
        // Backspace: 127 from most terminals, 8 from some.
        Case{"backspace_del", "\x7f", {code(8)}, {}}, Case{"backspace_bs", "\b", {code(8)}, {}},
        // Cursor keys, normal and application mode, and with modifiers.
        Case{"up_csi", "\x1b[A", {extended(72)}, {}}, Case{"down_csi", "\x1b[B", {extended(80)}, {}},
        Case{"right_csi", "\x1b[C", {extended(77)}, {}}, Case{"left_csi", "\x1b[D", {extended(75)}, {}},
        Case{"up_ss3", "\x1bOA", {extended(72)}, {}}, Case{"left_ss3", "\x1bOD", {extended(75)}, {}},
        Case{"ctrl_up", "\x1b[1;5A", {extended(72)}, {}},
        // Editing keys, in the variants of xterm, the linux console and rxvt.
        Case{"home_xterm", "\x1b[H", {extended(71)}, {}}, Case{"end_xterm", "\x1b[F", {extended(79)}, {}},
        Case{"home_ss3", "\x1bOH", {extended(71)}, {}}, Case{"end_ss3", "\x1bOF", {extended(79)}, {}},
        Case{"home_linux", "\x1b[1~", {extended(71)}, {}}, Case{"end_linux", "\x1b[4~", {extended(79)}, {}},
        Case{"home_rxvt", "\x1b[7~", {extended(71)}, {}}, Case{"end_rxvt", "\x1b[8~", {extended(79)}, {}},
        Case{"insert", "\x1b[2~", {extended(82)}, {}}, Case{"delete", "\x1b[3~", {extended(83)}, {}},
        Case{"page_up", "\x1b[5~", {extended(73)}, {}}, Case{"page_down", "\x1b[6~", {extended(81)}, {}},
        Case{"shift_delete", "\x1b[3;2~", {extended(83)}, {}},
        // Function keys.
        Case{"f1_ss3", "\x1bOP", {extended(59)}, {}}, Case{"f4_ss3", "\x1bOS", {extended(62)}, {}},
        Case{"f1_rxvt", "\x1b[11~", {extended(59)}, {}}, Case{"f1_linux", "\x1b[[A", {extended(59)}, {}},
        Case{"f5_linux", "\x1b[[E", {extended(63)}, {}}, Case{"f5", "\x1b[15~", {extended(63)}, {}},
        Case{"f6", "\x1b[17~", {extended(64)}, {}}, Case{"f10", "\x1b[21~", {extended(68)}, {}},
        Case{"f11", "\x1b[23~", {extended(133)}, {}}, Case{"f12", "\x1b[24~", {extended(134)}, {}},
        Case{"shift_f1", "\x1b[1;2P", {extended(59)}, {}},
        Case{"shift_tab", "\x1b[Z", {extended(15)}, {}},
        // rxvt's modified keys: Shift+arrows as CSI and Ctrl+arrows as SS3
        // with a small letter, and "CSI <number>" ended by $ (Shift), ^ (Ctrl)
        // or @ (both) instead of ~; each is its key, without the modifier.
        Case{"shift_up_rxvt", "\x1b[a", {extended(72)}, {}}, Case{"shift_left_rxvt", "\x1b[d", {extended(75)}, {}},
        Case{"ctrl_up_rxvt", "\x1bOa", {extended(72)}, {}}, Case{"ctrl_right_rxvt", "\x1bOc", {extended(77)}, {}},
        Case{"ctrl_left_rxvt", "\x1bOd", {extended(75)}, {}},
        Case{"shift_home_rxvt", "\x1b[7$", {extended(71)}, {}}, Case{"shift_delete_rxvt", "\x1b[3$", {extended(83)}, {}},
        Case{"ctrl_home_rxvt", "\x1b[7^", {extended(71)}, {}}, Case{"ctrl_shift_end_rxvt", "\x1b[8@", {extended(79)}, {}},
        // Only right after the number does $ end the sequence; elsewhere it is
        // an intermediate byte, and the final byte comes after it.
        Case{"dollar_as_intermediate", "\x1b[1;2$y", {unknown}, {}},
        // The keypad's 5 with Num Lock off: CSI G from the linux console, CSI E
        // and SS3 E from xterm.
        Case{"keypad_5_linux", "\x1b[G", {extended(76)}, {}}, Case{"keypad_5_xterm", "\x1b[E", {extended(76)}, {}},
        Case{"keypad_5_ss3", "\x1bOE", {extended(76)}, {}},
        // The keypad in application mode: SS3 and its key's character.
        Case{"keypad_enter", "\x1bOM", {code(13)}, {}}, Case{"keypad_5_application", "\x1bOu", {code('5')}, {}},
        Case{"keypad_0", "\x1bOp", {code('0')}, {}}, Case{"keypad_9", "\x1bOy", {code('9')}, {}},
        Case{"keypad_star", "\x1bOj", {code('*')}, {}}, Case{"keypad_slash", "\x1bOo", {code('/')}, {}},
        Case{"keypad_equals", "\x1bOX", {code('=')}, {}},
        // SS3 with a modifier before its final byte.
        Case{"shift_f1_ss3_with_modifier", "\x1bO2P", {extended(59)}, {}},
        // Alt with a key: ESC and the key's bytes, one key press.
        Case{"alt_a", "\x1b" "a", {extended(30)}, {}}, Case{"alt_shift_x", "\x1bX", {extended(45)}, {}},
        Case{"alt_1", "\x1b" "1", {extended(120)}, {}}, Case{"alt_0", "\x1b" "0", {extended(129)}, {}},
        Case{"alt_comma", "\x1b,", {code(',')}, {}},
        Case{"alt_up_doubled_escape", "\x1b\x1b[A", {extended(72)}, {}},
        // UTF-8: one character, one key, its code point as the code.
        Case{"two_byte_utf8", "\xc3\xa9", {code(0xE9)}, {}}, Case{"three_byte_utf8", "\xe2\x82\xac", {code(0x20AC)}, {}},
        Case{"four_byte_utf8", "\xf0\x9f\x98\x80", {code(0x1F600)}, {}},
        Case{"stray_continuation_byte", "\x80", {code(0x80)}, {}}, Case{"invalid_lead_byte", "\xff", {code(0xFF)}, {}},
        // A broken character ends at the byte that breaks it, byte included.
        Case{"utf8_cut_by_ascii", "\xc3" "a", {code(0xC3)}, {}},
        // Only well-formed characters: an overlong form, a surrogate or a
        // code point past U+10FFFF is broken at its second byte, and the
        // overlong NUL does not pass for the 0 of a key without a character.
        Case{"overlong_nul", "\xe0\x80\x80", {code(0xE0), code(0x80)}, {}},
        Case{"overlong_four_byte", "\xf0\x80\x80\x80", {code(0xF0), code(0x80), code(0x80)}, {}},
        Case{"surrogate", "\xed\xa0\x80", {code(0xED), code(0x80)}, {}},
        Case{"past_last_code_point", "\xf4\x90\x80\x80", {code(0xF4), code(0x80), code(0x80)}, {}},
        Case{"first_three_byte", "\xe0\xa0\x80", {code(0x800)}, {}},
        Case{"last_before_surrogates", "\xed\x9f\xbf", {code(0xD7FF)}, {}},
        Case{"first_four_byte", "\xf0\x90\x80\x80", {code(0x10000)}, {}},
        Case{"last_code_point", "\xf4\x8f\xbf\xbf", {code(0x10FFFF)}, {}},
        // Typed ahead: one key press after the other, each whole.
        Case{"typed_ahead", "x\x1b[Ay\xc3\xa9\r", {code('x'), extended(72), code('y'), code(0xE9), code(13)}, {}},
        // Cut off by the timeout: a lone Esc is the Esc key, but only then,
        // as it may still begin a sequence; "ESC [" and "ESC O" alone are
        // Alt+[ and Alt+O; a sequence cut off is no key, a character cut off
        // its first byte.
        Case{"escape_alone", "\x1b", {}, {code(27)}},
        Case{"alt_left_bracket", "\x1b[", {}, {extended(26)}}, Case{"alt_o", "\x1bO", {}, {extended(24)}},
        Case{"sequence_cut_off", "\x1b[1;5", {}, {none}},
        Case{"linux_fkey_cut_off", "\x1b[[", {}, {none}},
        // Only "ESC [" alone is Alt+[: with a parameter after it, even 0,
        // the sequence is cut off.
        Case{"csi_zero_cut_off", "\x1b[0", {}, {none}},
        Case{"ss3_with_modifier_cut_off", "\x1bO5", {}, {none}},
        Case{"rxvt_dollar_needs_a_number", "\x1b[$", {}, {none}},
        Case{"utf8_cut_off", "\xe2\x82", {}, {code(0xE2)}},
        // Keys the tables lack, and whatever else a terminal sends as a
        // complete sequence: one key each, ended by its final byte, with
        // nothing of it left for a key of its own. F13 to F20 (25~ to 34~);
        // a CSI with a private marker, a terminal's report, is never a key
        // of the tables, even with a final byte they know.
        Case{"f13", "\x1b[25~", {unknown}, {}}, Case{"f20", "\x1b[34~", {unknown}, {}},
        Case{"unknown_tilde", "\x1b[99~", {unknown}, {}}, Case{"paste_start", "\x1b[200~", {unknown}, {}},
        Case{"focus_in", "\x1b[I", {unknown}, {}}, Case{"focus_out", "\x1b[O", {unknown}, {}},
        Case{"device_attributes", "\x1b[?1;2c", {unknown}, {}}, Case{"private_with_a_known_final", "\x1b[?1A", {unknown}, {}},
        Case{"unknown_ss3", "\x1bOz", {unknown}, {}}, Case{"unknown_linux_fkey", "\x1b[[Z", {unknown}, {}},
        // The linux console's "[" comes right after CSI; after a parameter
        // it is a final byte, which ends an unknown sequence.
        Case{"bracket_after_parameter", "\x1b[0[A", {unknown, code('A')}, {}},
        // A control byte breaks a sequence off: no key, and the byte with it.
        Case{"csi_broken_by_a_control_byte", "\x1b[1\r", {none}, {}},
        Case{"ss3_broken_by_a_control_byte", "\x1bO\r", {none}, {}},
        Case{"linux_fkey_broken_by_a_control_byte", "\x1b[[\r", {none}, {}},
        // A key press that does not end is broken off after longest_key
        // bytes, so that a key wait ends whatever comes: CSI parameters
        // without a final byte (the digits after the break are keys of their
        // own), and escapes doubled again and again (the last few, alone at
        // the timeout, are the Esc key).
        Case{"csi_without_final_byte", "\x1b[" + std::string(100, '1'),
             keys_after({none}, 100 + 2 - KeyDecoder::longest_key, code('1')), {}},
        Case{"escapes_doubled_on_and_on", std::string(3 * KeyDecoder::longest_key + 4, '\x1b'),
             {none, none, none}, {code(27)}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A terminal of a single-byte encoding (ISO-8859-1 here): each byte past
// ASCII is a key at once, and what follows it, typed ahead or pasted, is a
// key of its own.
class KeySequencesInASingleByteEncoding : public ::testing::TestWithParam<Case> {};

TEST_P(KeySequencesInASingleByteEncoding, Decode) {
    const Case& c = GetParam();
    KeyDecoder decoder(KeyDecoder::Encoding::single_byte);
    const Decoded out = feed(decoder, c.bytes);
    EXPECT_EQ(out.keys, c.keys);
    EXPECT_EQ(out.in_key, !c.then_timeout.empty()) << "a key press left open before the timeout";
    EXPECT_EQ(time_out(decoder), c.then_timeout);
}

// The cases are laid out by hand, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, KeySequencesInASingleByteEncoding,
    ::testing::Values(
        Case{"e_acute", "\xe9", {code(0xE9)}, {}},
        Case{"e_acute_and_digits_after_it", "\xe9" "34", {code(0xE9), code('3'), code('4')}, {}},
        Case{"what_utf8_would_take_for_one", "\xc3\xa9", {code(0xC3), code(0xA9)}, {}},
        Case{"alt_e_acute", "\x1b\xe9", {code(0xE9)}, {}},
        Case{"up_as_in_utf8", "\x1b[A", {extended(72)}, {}},
        Case{"escape_alone_as_in_utf8", "\x1b", {}, {code(27)}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
