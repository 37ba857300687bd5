// SPDX-License-Identifier: GPL-3.0-or-later
// The number read: what each input yields and what it leaves unread.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "console/console.h"

namespace {

using console::ReadResult;

struct Case {
    const char* name;
    std::string input;
    ReadResult result;
    std::int32_t value;  // meaningful when result is ReadResult::number
    std::string unread;  // what the next read sees first

    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

std::string rest_of(std::istream& in) {
    std::string rest;
    for (int c; (c = in.rdbuf()->sbumpc()) != std::char_traits<char>::eof();) rest += static_cast<char>(c);
    return rest;
}

class NumberReaderTable : public ::testing::TestWithParam<Case> {};

TEST_P(NumberReaderTable, YieldsTheValueAndLeavesTheRest) {
    const Case& c = GetParam();
    std::istringstream in(c.input);
    constexpr std::int32_t untouched = 424242;
    std::int32_t num = untouched;
    EXPECT_EQ(console::read_number(in, num), c.result);
    EXPECT_EQ(num, c.result == ReadResult::number ? c.value : untouched) << "destination";
    EXPECT_EQ(rest_of(in), c.unread);
}

constexpr auto number = ReadResult::number;
constexpr auto invalid = ReadResult::invalid;
constexpr auto invalid_at_end = ReadResult::invalid_at_end;
constexpr auto out_of_range = ReadResult::out_of_range;
constexpr auto end = ReadResult::end;

// The cases are laid out by hand, one row or a few related rows a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Syntax, NumberReaderTable,
    ::testing::Values(
        // Blanks before the number are skipped; the line's end stays unread.
        Case{"plain", "42", number, 42, ""},
        Case{"leading_blanks", " \t\n\v\f\r 42\n", number, 42, "\n"},
        Case{"empty_lines_first", "\n\n\n42 7", number, 42, " 7"},
        // Signs.
        Case{"plus", "+5", number, 5, ""},
        Case{"minus", "-12", number, -12, ""},
        Case{"sign_then_blank", "- 5", invalid, 0, " 5"},
        Case{"two_signs", "+-5", invalid, 0, ""},
        // Radix prefixes.
        Case{"octal", "010", number, 8, ""},
        Case{"octal_511", "0777", number, 511, ""},
        Case{"hex_lower_x", "0x1F", number, 31, ""},
        Case{"hex_upper_x", "0X1f", number, 31, ""},
        Case{"negative_hex", "-0x10", number, -16, ""},
        Case{"hex_stops_at_non_digit", "0x1g", number, 1, "g"},
        // A "0" that does not start a prefix reads 0 and leaves what follows.
        Case{"lone_zero", "0", number, 0, ""},
        Case{"zero_nine", "09", number, 0, "9"},
        Case{"zero_then_letter", "0abc", number, 0, "abc"},
        Case{"negative_zero", "-0", number, 0, ""},
        Case{"octal_stops_at_eight", "078", number, 7, "8"},
        Case{"zero_zero", "00", number, 0, ""},
        // Digits end at the first non-digit, which stays unread.
        Case{"digits_then_letters", "12abc", number, 12, "abc"},
        Case{"digits_then_sign", "5-3", number, 5, "-3"},
        // No number: the offending token is skipped up to the next blank.
        Case{"letters", "abc 7", invalid, 0, " 7"},
        Case{"letters_to_end", "abc", invalid, 0, ""},
        Case{"hex_prefix_without_digit", "0xg 5", invalid, 0, " 5"},
        Case{"nul_byte", std::string("\0x 5", 4), invalid, 0, " 5"},
        Case{"high_byte", "\xc3\xa9 5", invalid, 0, " 5"},
        // The input ends where a digit was required.
        Case{"lone_minus", "-", invalid_at_end, 0, ""},
        Case{"lone_plus", "  +", invalid_at_end, 0, ""},
        Case{"lone_hex_prefix", "0x", invalid_at_end, 0, ""},
        Case{"signed_hex_prefix", "-0X", invalid_at_end, 0, ""},
        // The input ends before a number starts.
        Case{"empty", "", end, 0, ""},
        Case{"only_blanks", " \n\t ", end, 0, ""},
        // The range of a Number, in every radix; all digits are taken.
        Case{"largest", "2147483647", number, INT32_MAX, ""},
        Case{"most_negative", "-2147483648", number, INT32_MIN, ""},
        Case{"most_negative_hex", "-0x80000000", number, INT32_MIN, ""},
        Case{"most_negative_octal", "-020000000000", number, INT32_MIN, ""},
        Case{"largest_hex", "0x7fffffff", number, INT32_MAX, ""},
        Case{"two_to_31", "2147483648", out_of_range, 0, ""},
        Case{"below_most_negative", "-2147483649", out_of_range, 0, ""},
        Case{"two_to_32", "4294967296", out_of_range, 0, ""},
        Case{"two_to_32_plus_2", "4294967298 7", out_of_range, 0, " 7"},
        Case{"hex_two_to_31", "0x80000000", out_of_range, 0, ""},
        Case{"hex_all_ones", "0xFFFFFFFF", out_of_range, 0, ""},
        Case{"octal_two_to_31", "020000000000", out_of_range, 0, ""},
        Case{"long_digit_run", std::string(5000, '9') + "x", out_of_range, 0, "x"},
        Case{"leading_zeros_in_octal", "000000000000000000017", number, 15, ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(NumberReader, SuccessiveReadsShareOneBuffer) {
    // 078 reads 7 and leaves the 8 for the next read, without new typing.
    std::istringstream in("078\n12abc\n");
    std::int32_t num = 0;
    ASSERT_EQ(console::read_number(in, num), ReadResult::number);
    EXPECT_EQ(num, 7);
    ASSERT_EQ(console::read_number(in, num), ReadResult::number);
    EXPECT_EQ(num, 8);
    ASSERT_EQ(console::read_number(in, num), ReadResult::number);
    EXPECT_EQ(num, 12);
    EXPECT_EQ(console::read_number(in, num), ReadResult::invalid);
    EXPECT_EQ(num, 12);
    EXPECT_EQ(console::read_number(in, num), ReadResult::end);
}

// Hands out `count` copies of one character and then `tail`, a buffer at a
// time, so an input far larger than anything kept in memory can be read.
class RepeatedCharacter final : public std::streambuf {
public:
    RepeatedCharacter(char repeated, std::size_t count, std::string tail) : count_(count), tail_(std::move(tail)) {
        buffer_.fill(repeated);
    }

protected:
    int_type underflow() override {
        if (count_ > 0) {
            const std::size_t now = std::min(count_, buffer_.size());
            count_ -= now;
            setg(buffer_.data(), buffer_.data(), buffer_.data() + now);
        } else if (!tail_given_) {
            tail_given_ = true;
            setg(tail_.data(), tail_.data(), tail_.data() + tail_.size());
        }
        return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
    }

private:
    std::array<char, 65536> buffer_;
    std::size_t count_;
    std::string tail_;
    bool tail_given_ = false;
};

TEST(NumberReader, TakesATokenOfHundredsOfMegabytesWhole) {
    // A line without a blank, far longer than any buffer: a digit run is one
    // number out of range, anything else one invalid token, and the read
    // after it sees what follows.
    constexpr std::size_t length = 300'000'000;
    const struct {
        char repeated;
        ReadResult result;
    } rows[] = {{'9', out_of_range}, {'x', invalid}};
    for (const auto& row : rows) {
        RepeatedCharacter source(row.repeated, length, " 7");
        std::istream in(&source);
        std::int32_t num = 0;
        EXPECT_EQ(console::read_number(in, num), row.result) << row.repeated;
        EXPECT_EQ(console::read_number(in, num), number) << row.repeated;
        EXPECT_EQ(num, 7) << row.repeated;
    }
}

TEST(NumberReader, FlushesTheTiedStreamBeforeReading) {
    // A stream buffer that shows its text only on sync stands for a buffered
    // terminal: the prompt must be out before the read waits for input.
    struct ShownOnSync : std::stringbuf {
        std::string shown;
        int sync() override {
            shown = str();
            return 0;
        }
    } screen;
    std::ostream prompt(&screen);
    std::istringstream in("5");
    in.tie(&prompt);
    prompt << "Digite";
    std::int32_t num = 0;
    console::read_number(in, num);
    EXPECT_EQ(screen.shown, "Digite");
}

}  // namespace
