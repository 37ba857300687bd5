// The key decoder: the bytes of one key press in, its codes out.

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/key_decoder.h"

namespace {

using console::Key;
using console::KeyDecoder;

// What the decoder made of a byte string: the keys completed, and how many
// bytes it still waits on for an incomplete one.
struct Decoded {
    std::vector<Key> keys;
    int no_keys = 0;  // key presses that ended without a code
    bool waiting = false;
};

// Feeds the bytes; "timeout" after them stands for the key wait seeing no
// further byte within KeyDecoder::rest_of_key_timeout.
Decoded decode(const std::string& bytes, bool then_timeout) {
    KeyDecoder decoder;
    Decoded out;
    auto take = [&](KeyDecoder::Result r) {
        if (r.status == KeyDecoder::Status::key) out.keys.push_back(r.key);
        if (r.status == KeyDecoder::Status::no_key) ++out.no_keys;
    };
    for (unsigned char b : bytes) take(decoder.add(b));
    if (then_timeout) take(decoder.timeout());
    out.waiting = decoder.in_key();
    return out;
}

Key code(int c) { return Key{c}; }
Key extended(int number) { return Key{0, number}; }

struct Case {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;

    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class OneKeyPerSequence : public ::testing::TestWithParam<Case> {};

// Each row is one key press as a terminal sends it; the row's bytes must come
// out as exactly that key, complete before any timeout.
TEST_P(OneKeyPerSequence, Decodes) {
    const Case& c = GetParam();
    const Decoded out = decode(c.bytes, false);
    EXPECT_EQ(out.keys, c.keys);
    EXPECT_FALSE(out.waiting) << "the key should be complete";
}

// The cases are laid out by hand, one row or a few related rows a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, OneKeyPerSequence,
    ::testing::Values(
        // Keys with a character code.
        Case{"letter", "a", {code('a')}}, Case{"digit", "7", {code('7')}},
        Case{"enter", "\r", {code(13)}}, Case{"tab", "\t", {code(9)}},
        Case{"space", " ", {code(32)}},
        Case{"ctrl_c", "\x03", {code(3)}}, Case{"ctrl_z", "\x1a", {code(26)}},
        // NUL, from Ctrl+@ or Ctrl+Space: two codes, as the PC's Ctrl+@.
        Case{"nul", std::string(1, '\0'), {extended(3)}},
        // Backspace: 127 from most terminals, 8 from some.
        Case{"backspace_del", "\x7f", {code(8)}}, Case{"backspace_bs", "\b", {code(8)}},
        // Cursor keys, normal and application mode, and with modifiers.
        Case{"up_csi", "\x1b[A", {extended(72)}}, Case{"down_csi", "\x1b[B", {extended(80)}},
        Case{"right_csi", "\x1b[C", {extended(77)}}, Case{"left_csi", "\x1b[D", {extended(75)}},
        Case{"up_ss3", "\x1bOA", {extended(72)}}, Case{"left_ss3", "\x1bOD", {extended(75)}},
        Case{"ctrl_up", "\x1b[1;5A", {extended(72)}},
        // Editing keys, in the variants of xterm, the linux console and rxvt.
        Case{"home_xterm", "\x1b[H", {extended(71)}}, Case{"end_xterm", "\x1b[F", {extended(79)}},
        Case{"home_ss3", "\x1bOH", {extended(71)}}, Case{"end_ss3", "\x1bOF", {extended(79)}},
        Case{"home_linux", "\x1b[1~", {extended(71)}}, Case{"end_linux", "\x1b[4~", {extended(79)}},
        Case{"home_rxvt", "\x1b[7~", {extended(71)}}, Case{"end_rxvt", "\x1b[8~", {extended(79)}},
        Case{"insert", "\x1b[2~", {extended(82)}}, Case{"delete", "\x1b[3~", {extended(83)}},
        Case{"page_up", "\x1b[5~", {extended(73)}}, Case{"page_down", "\x1b[6~", {extended(81)}},
        Case{"shift_delete", "\x1b[3;2~", {extended(83)}},
        // Function keys.
        Case{"f1_ss3", "\x1bOP", {extended(59)}}, Case{"f4_ss3", "\x1bOS", {extended(62)}},
        Case{"f1_rxvt", "\x1b[11~", {extended(59)}}, Case{"f1_linux", "\x1b[[A", {extended(59)}},
        Case{"f5_linux", "\x1b[[E", {extended(63)}}, Case{"f5", "\x1b[15~", {extended(63)}},
        Case{"f6", "\x1b[17~", {extended(64)}}, Case{"f10", "\x1b[21~", {extended(68)}},
        Case{"f11", "\x1b[23~", {extended(133)}}, Case{"f12", "\x1b[24~", {extended(134)}},
        Case{"shift_f1", "\x1b[1;2P", {extended(59)}},
        Case{"shift_tab", "\x1b[Z", {extended(15)}},
        // Alt with a key: ESC and the key's bytes, one key press.
        Case{"alt_a", "\x1b" "a", {extended(30)}}, Case{"alt_shift_x", "\x1bX", {extended(45)}},
        Case{"alt_1", "\x1b" "1", {extended(120)}}, Case{"alt_0", "\x1b" "0", {extended(129)}},
        Case{"alt_comma", "\x1b,", {code(',')}},
        Case{"alt_up_doubled_escape", "\x1b\x1b[A", {extended(72)}},
        // UTF-8: one character, one key, its code point as the code.
        Case{"two_byte_utf8", "\xc3\xa9", {code(0xE9)}}, Case{"three_byte_utf8", "\xe2\x82\xac", {code(0x20AC)}},
        Case{"four_byte_utf8", "\xf0\x9f\x98\x80", {code(0x1F600)}},
        Case{"stray_continuation_byte", "\x80", {code(0x80)}}, Case{"invalid_lead_byte", "\xff", {code(0xFF)}},
        // A broken character ends at the byte that breaks it, byte included.
        Case{"utf8_cut_by_ascii", "\xc3" "a", {code(0xC3)}},
        // Only well-formed characters: an overlong form, a surrogate or a
        // code point past U+10FFFF is broken at its second byte, and the
        // overlong NUL does not pass for the 0 of a key without a character.
        Case{"overlong_nul", "\xe0\x80\x80", {code(0xE0), code(0x80)}},
        Case{"overlong_four_byte", "\xf0\x80\x80\x80", {code(0xF0), code(0x80), code(0x80)}},
        Case{"surrogate", "\xed\xa0\x80", {code(0xED), code(0x80)}},
        Case{"past_last_code_point", "\xf4\x90\x80\x80", {code(0xF4), code(0x80), code(0x80)}},
        Case{"first_three_byte", "\xe0\xa0\x80", {code(0x800)}},
        Case{"last_before_surrogates", "\xed\x9f\xbf", {code(0xD7FF)}},
        Case{"first_four_byte", "\xf0\x90\x80\x80", {code(0x10000)}},
        Case{"last_code_point", "\xf4\x8f\xbf\xbf", {code(0x10FFFF)}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(KeyDecoder, EscapeAloneIsAKeyOnlyAfterTheTimeout) {
    // Before the timeout a lone ESC may still be the start of a sequence.
    const Decoded before = decode("\x1b", false);
    EXPECT_TRUE(before.keys.empty());
    EXPECT_TRUE(before.waiting);
    // After it, ESC is the Esc key.
    const Decoded after = decode("\x1b", true);
    EXPECT_EQ(after.keys, std::vector<Key>{code(27)});
    EXPECT_FALSE(after.waiting);
}

TEST(KeyDecoder, IncompleteSequencesEndAtTheTimeout) {
    struct Row {
        const char* bytes;
        std::vector<Key> keys;
        int no_keys;
    };
    const Row rows[] = {
        {"\x1b[", {extended(26)}, 0},   // Alt+[
        {"\x1bO", {extended(24)}, 0},   // Alt+O
        {"\x1b[1;5", {}, 1},            // a sequence cut off: no key
        {"\xe2\x82", {code(0xE2)}, 0},  // a character cut off: its first byte
    };
    for (const Row& row : rows) {
        const Decoded out = decode(row.bytes, true);
        EXPECT_EQ(out.keys, row.keys) << row.bytes;
        EXPECT_EQ(out.no_keys, row.no_keys) << row.bytes;
        EXPECT_FALSE(out.waiting) << row.bytes;
    }
}

TEST(KeyDecoder, UnknownSequencesAreConsumedWholeAndYieldNoKey) {
    // Focus reports, mouse-free private sequences, keys the table lacks: the
    // final byte ends them and nothing of them is taken for a key.
    for (const char* bytes : {"\x1b[I", "\x1b[O", "\x1b[?1;2c", "\x1b[99~", "\x1b[200~", "\x1bOx", "\x1b[[Z"}) {
        const Decoded out = decode(bytes, false);
        EXPECT_TRUE(out.keys.empty()) << bytes + 1;
        EXPECT_EQ(out.no_keys, 1) << bytes + 1;
        EXPECT_FALSE(out.waiting) << bytes + 1;
    }
}

TEST(KeyDecoder, AKeyPressThatDoesNotEndIsBrokenOff) {
    // CSI parameters without a final byte: after longest_key bytes the press
    // ends without a key, and the digits after it are keys of their own.
    const int parameters = 100;
    const Decoded csi = decode("\x1b[" + std::string(parameters, '1'), false);
    EXPECT_EQ(csi.no_keys, 1);
    EXPECT_EQ(csi.keys, std::vector<Key>(parameters + 2 - KeyDecoder::longest_key, code('1')));
    EXPECT_FALSE(csi.waiting);
    // Escapes doubled again and again: one press broken off per longest_key
    // of them; the last few, alone at the timeout, are the Esc key.
    const Decoded escapes = decode(std::string(3 * KeyDecoder::longest_key + 4, '\x1b'), true);
    EXPECT_EQ(escapes.no_keys, 3);
    EXPECT_EQ(escapes.keys, std::vector<Key>{code(27)});
    EXPECT_FALSE(escapes.waiting);
}

TEST(KeyDecoder, KeysTypedAheadComeOutOneAtATime) {
    const Decoded out = decode("x\x1b[Ay\xc3\xa9\r", false);
    EXPECT_EQ(out.keys, (std::vector<Key>{code('x'), extended(72), code('y'), code(0xE9), code(13)}));
}

}  // namespace
