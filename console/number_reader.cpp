// SPDX-License-Identifier: GPL-3.0-or-later
// The number read: the syntax of console.h, over the stream's buffer, so that
// what a read leaves unread is exactly what the next read sees first.
//
// Values are checked against the Number range instead of wrapping: the digits
// are accumulated as a magnitude that stops growing once it passes the limit,
// so a run of any length is taken whole in constant memory and without
// overflow.

#include <cstdint>
#include <istream>
#include <streambuf>

#include "console.h"

namespace console {
namespace {

using Traits = std::char_traits<char>;

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The value of c as a digit of the radix, or -1.
int digit_value(int c, int radix) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < radix ? value : -1;
}

// Takes characters up to, not including, the next blank or the end.
void skip_token(std::streambuf& buf, int c) {
    while (!Traits::eq_int_type(c, Traits::eof()) && !is_blank(c)) c = buf.snextc();
}

}  // namespace

ReadResult read_number(std::istream& in, std::int32_t& num) {
    if (std::ostream* tied = in.tie()) tied->flush();
    std::streambuf* source = in.rdbuf();
    if (source == nullptr) return ReadResult::end;
    std::streambuf& buf = *source;
    const int eof = Traits::eof();

    int c = buf.sgetc();
    while (c != eof && is_blank(c)) c = buf.snextc();
    if (c == eof) return ReadResult::end;

    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = buf.snextc();
    }

    int radix = 10;
    if (c == '0') {
        c = buf.snextc();
        if (c == 'x' || c == 'X') {
            radix = 16;
            c = buf.snextc();
        } else if (c >= '0' && c <= '7') {
            radix = 8;
        } else {
            num = 0;  // what follows the "0" stays unread
            return ReadResult::number;
        }
    }

    // Here the number's first digit is required.
    if (c == eof) return ReadResult::invalid_at_end;
    if (digit_value(c, radix) < 0) {
        skip_token(buf, c);
        return ReadResult::invalid;
    }

    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t magnitude = 0;
    bool too_large = false;
    for (int digit; c != eof && (digit = digit_value(c, radix)) >= 0; c = buf.snextc()) {
        if (too_large) continue;
        magnitude = magnitude * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
        too_large = magnitude > limit;
    }
    if (too_large) return ReadResult::out_of_range;

    const auto value = static_cast<std::int64_t>(magnitude);
    num = static_cast<std::int32_t>(negative ? -value : value);
    return ReadResult::number;
}

}  // namespace console
