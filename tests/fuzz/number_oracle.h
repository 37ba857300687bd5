// SPDX-License-Identifier: GPL-3.0-or-later
// An independent reading of the number syntax of console.h, written
// differently from the reader on purpose: it works on the whole input as a
// string, by index, and decides the range from the significant digits
// instead of accumulating a bounded magnitude. The fuzz targets compare what
// the reader and the dialogue do against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace oracle {

struct Read {
    console::ReadResult result;
    std::int32_t value = 0;  // meaningful when result is ReadResult::number
    std::size_t end = 0;     // where the next read starts
};

inline bool is_blank(char c) { return std::string_view(" \t\n\v\f\r").find(c) != std::string_view::npos; }

inline int digit_in_radix(char c, int radix) {
    constexpr std::string_view digits = "0123456789abcdef";
    const char lower = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    const std::size_t at = digits.find(lower);
    return at != std::string_view::npos && static_cast<int>(at) < radix ? static_cast<int>(at) : -1;
}

// The read that starts at `at` in `input`.
inline Read read_at(std::string_view input, std::size_t at) {
    using console::ReadResult;
    const std::size_t size = input.size();
    while (at < size && is_blank(input[at])) ++at;
    if (at == size) return {ReadResult::end, 0, at};

    const bool negative = input[at] == '-';
    if (input[at] == '-' || input[at] == '+') ++at;

    int radix = 10;
    if (at < size && input[at] == '0') {
        ++at;
        if (at < size && (input[at] == 'x' || input[at] == 'X')) {
            radix = 16;
            ++at;
        } else if (at < size && digit_in_radix(input[at], 8) >= 0) {
            radix = 8;
        } else {
            return {ReadResult::number, 0, at};
        }
    }
    if (at == size) return {ReadResult::invalid_at_end, 0, at};
    if (digit_in_radix(input[at], radix) < 0) {
        while (at < size && !is_blank(input[at])) ++at;
        return {ReadResult::invalid, 0, at};
    }

    std::size_t first = at;
    while (at < size && digit_in_radix(input[at], radix) >= 0) ++at;
    while (first + 1 < at && input[first] == '0') ++first;  // leading zeros
    // 2^31 has 10 decimal, 8 hexadecimal and 11 octal digits: anything longer
    // is out of range, anything up to that fits an int64.
    const std::size_t widest = radix == 10 ? 10 : radix == 16 ? 8 : 11;
    if (at - first > widest) return {ReadResult::out_of_range, 0, at};
    std::int64_t magnitude = 0;
    for (std::size_t i = first; i < at; ++i) magnitude = magnitude * radix + digit_in_radix(input[i], radix);
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return {ReadResult::out_of_range, 0, at};
    return {ReadResult::number, static_cast<std::int32_t>(value), at};
}

}  // namespace oracle
