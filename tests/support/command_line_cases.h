// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's cases, read from the table that the tests in C++ and
// the Windows script share (command_line_cases.txt, put into
// command_line_table.h by CMake).
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command_line_table.h"

namespace command_line_cases {

enum class Output { nothing, usage, version, dialogue };

struct Case {
    std::string name;
    std::string where;  // empty: everywhere; windows or posix
    std::vector<std::string> arguments;
    int status = 0;
    Output output = Output::nothing;
    std::string refusal;  // the reason refused for; empty: nothing on standard error

    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// What standard error says for a refusal whose reason is `reason`.
inline std::string refusal_text(const std::string& reason) {
    return "fatores: " + reason + "\nTente 'fatores --help' para mais informacoes.\n";
}

namespace detail {

inline std::string trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

inline Case parse(std::string_view line) {
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
        const size_t bar = line.find('|', at);
        fields.push_back(trimmed(line.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at)));
        if (bar == std::string_view::npos) break;
        at = bar + 1;
    }
    if (fields.size() != 6) throw std::invalid_argument("not six fields: " + std::string(line));
    Case c;
    c.name = fields[0];
    c.where = fields[1];
    if (!c.where.empty() && c.where != "windows" && c.where != "posix")
        throw std::invalid_argument("unknown where: " + std::string(line));
    c.status = std::stoi(fields[2]);
    const std::string& output = fields[3];
    if (output == "usage") {
        c.output = Output::usage;
    } else if (output == "version") {
        c.output = Output::version;
    } else if (output == "dialogue") {
        c.output = Output::dialogue;
    } else if (!output.empty()) {
        throw std::invalid_argument("unknown output: " + std::string(line));
    }
    c.refusal = fields[4];
    const std::string& arguments = fields[5];
    for (size_t at = arguments.find('\''); at != std::string::npos; at = arguments.find('\'', at)) {
        const size_t end = arguments.find('\'', at + 1);
        if (end == std::string::npos) throw std::invalid_argument("unclosed quote: " + std::string(line));
        c.arguments.push_back(arguments.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return c;
}

}  // namespace detail

// The cases that hold here; `slash_help`: where "/?" asks for help (Windows).
inline std::vector<Case> cases(bool slash_help) {
    std::vector<Case> found;
    std::string_view rest = table;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (detail::trimmed(line).empty() || line.starts_with('#')) continue;
        Case c = detail::parse(line);
        if (c.where.empty() || c.where == (slash_help ? "windows" : "posix")) found.push_back(std::move(c));
    }
    return found;
}

}  // namespace command_line_cases
