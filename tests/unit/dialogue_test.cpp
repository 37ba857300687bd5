// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogue: input text in, exact transcript out, with a stand-in console
// that marks its pauses and clears in the transcript.

#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "dialogue/dialogue.h"
#include "recording_screen.h"
#include "transcript.h"

namespace {

std::string transcript_for(const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    in.tie(&out);
    RecordingScreen screen(out, 'x');
    fatores::dialogue(in, out, screen);
    return out.str();
}

using transcript::invalid;
using transcript::out_of_range;
using transcript::prompt;

std::string cycle(const std::string& factors, const std::string& summary) {
    return transcript::cycle(factors, summary, "<key><clear>");
}

struct Case {
    const char* name;
    std::string input;
    std::string transcript;

    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class DialogueTable : public ::testing::TestWithParam<Case> {};

TEST_P(DialogueTable, WritesTheTranscript) {
    const Case& c = GetParam();
    EXPECT_EQ(transcript_for(c.input), c.transcript);
}

// The cases are laid out by hand, one row or a few related rows a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cycles, DialogueTable,
    ::testing::Values(
        // Zero ends the program at once: only the prompt was written.
        Case{"zero_first", "0\n", prompt},
        Case{"twelve", "12\n0\n", cycle("2  2  3  ", "12 Tem  3 Fatores") + prompt},
        Case{"prime_remark", "7\n0\n", cycle("7  ", "7 Tem  1 Fatores Logo, eh primo ") + prompt},
        Case{"two_is_prime", "2\n0\n", cycle("2  ", "2 Tem  1 Fatores Logo, eh primo ") + prompt},
        Case{"one_has_no_factors", "1\n0\n", cycle("", "1 Tem  0 Fatores") + prompt},
        Case{"negative_has_no_factors", "-12\n0\n", cycle("", "-12 Tem  0 Fatores") + prompt},
        Case{"most_negative_written_whole", "-2147483648\n0\n", cycle("", "-2147483648 Tem  0 Fatores") + prompt},
        Case{"power_of_two", "1024\n0\n", cycle("2  2  2  2  2  2  2  2  2  2  ", "1024 Tem  10 Fatores") + prompt},
        // Several numbers on one line: every cycle still prompts and pauses.
        Case{"one_line", "12 18 0\n",
             cycle("2  2  3  ", "12 Tem  3 Fatores") + cycle("2  3  3  ", "18 Tem  3 Fatores") + prompt},
        // Other radixes are decomposed as their value; 09 reads 0 and ends.
        Case{"octal", "010\n0\n", cycle("2  2  2  ", "8 Tem  3 Fatores") + prompt},
        Case{"hex_prime", "0x1F\n0\n", cycle("31  ", "31 Tem  1 Fatores Logo, eh primo ") + prompt},
        Case{"zero_nine_ends", "09\n", prompt},
        Case{"zero_seven_eight", "078\n0\n",
             cycle("7  ", "7 Tem  1 Fatores Logo, eh primo ") + cycle("2  2  2  ", "8 Tem  3 Fatores") + prompt},
        // End of input ends like a zero, with nothing more written.
        Case{"empty_input", "", prompt},
        Case{"end_after_number", "12", cycle("2  2  3  ", "12 Tem  3 Fatores") + prompt},
        // A token without a number: the message, then the next cycle at once.
        Case{"letters", "abc\n7\n0\n", prompt + invalid + cycle("7  ", "7 Tem  1 Fatores Logo, eh primo ") + prompt},
        Case{"sign_then_blank", "- 5\n0\n", prompt + invalid + cycle("5  ", "5 Tem  1 Fatores Logo, eh primo ") + prompt},
        Case{"letters_after_digits", "12 abc 7 0",
             cycle("2  2  3  ", "12 Tem  3 Fatores") + prompt + invalid +
                 cycle("7  ", "7 Tem  1 Fatores Logo, eh primo ") + prompt},
        Case{"letters_glued_to_digits", "12abc 0",
             cycle("2  2  3  ", "12 Tem  3 Fatores") + prompt + invalid + prompt},
        Case{"hex_prefix_without_digit", "0xg 0", prompt + invalid + prompt},
        Case{"invalid_then_end", "abc", prompt + invalid + prompt},
        // The input ends inside a failed number: the message, then the end.
        Case{"lone_minus_at_end", "-", prompt + invalid},
        Case{"lone_hex_prefix_at_end", "12 0x", cycle("2  2  3  ", "12 Tem  3 Fatores") + prompt + invalid},
        // Out of range: not wrapped into another number, not ended as zero.
        Case{"two_to_32_plus_2", "4294967298 0", prompt + out_of_range + prompt},
        Case{"two_to_32", "4294967296 5 0",
             prompt + out_of_range + cycle("5  ", "5 Tem  1 Fatores Logo, eh primo ") + prompt},
        Case{"two_to_31", "2147483648 0", prompt + out_of_range + prompt}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A screen whose keys give the codes scripted, one per call, and -1 after;
// a key continues while it has codes left.
class ScriptedKeys final : public console::Screen {
public:
    explicit ScriptedKeys(const std::vector<std::vector<int>>& keys) {
        for (const std::vector<int>& key : keys) {
            for (std::size_t at = 0; at < key.size(); ++at) codes_.push_back({key[at], at > 0});
        }
    }
    void clrscr() override { ++clears; }
    int getch() override { return next_ < codes_.size() ? codes_[next_++].code : -1; }
    bool key_continues() const override { return next_ < codes_.size() && codes_[next_].continues_key; }

    int clears = 0;
    std::size_t calls() const { return next_; }

private:
    struct Code {
        int code;
        bool continues_key;  // not the key's first code
    };
    std::vector<Code> codes_;
    std::size_t next_ = 0;
};

// Each row: the codes of each key, how many key waits the input "12 13 0"
// has (two results), and how many codes those two waits take.
struct KeyCase {
    const char* name;
    std::vector<std::vector<int>> keys;
    std::size_t codes_taken;

    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class WholeKeyPerWait : public ::testing::TestWithParam<KeyCase> {};

TEST_P(WholeKeyPerWait, TakesEveryCodeOfTheKey) {
    const KeyCase& c = GetParam();
    std::istringstream in("12 13 0");
    std::ostringstream out;
    ScriptedKeys keys(c.keys);
    fatores::dialogue(in, out, keys);
    EXPECT_EQ(keys.calls(), c.codes_taken);
    EXPECT_EQ(keys.clears, 2);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, WholeKeyPerWait,
    ::testing::Values(
        KeyCase{"one_code_keys", {{'x'}, {'y'}}, 2},
        // Up, then a letter: the 72 is Up's, not the second result's key.
        KeyCase{"two_code_key_first", {{0, 72}, {'y'}}, 3},
        KeyCase{"two_code_keys_both", {{0, 72}, {0, 80}}, 4},
        // A character of two or three bytes in the console's code page
        // (c cedilla, the euro sign in UTF-8): its later bytes are its own.
        KeyCase{"two_byte_character_first", {{0xC3, 0xA7}, {'y'}}, 3},
        KeyCase{"three_byte_character_first", {{0xE2, 0x82, 0xAC}, {'y'}}, 4},
        // A failed wait (-1) is not a key's first code: no second call.
        KeyCase{"failed_waits", {{-1}, {-1}}, 2}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
