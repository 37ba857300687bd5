// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of fatores: --help, --version, and nothing else. It is
// read before the console is set up, so that answering an option never
// touches the terminal.
#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <string_view>

namespace fatores {

// What the arguments after the program's name ask for.
struct Command {
    enum class Action {
        dialogue,    // no argument: the interactive dialogue
        help,        // the usage text on standard output
        version,     // the version and the license on standard output
        usage_error  // an argument the program does not take
    };
    Action action = Action::dialogue;
    std::string_view argument;  // with usage_error: the argument not taken
};

// Reads the arguments in order; the first one decides. "--help" and "-h"
// ask for the usage text, and so does "/?" when `slash_help` is set (the
// Windows convention); "--version" asks for the version; anything else,
// an operand included, is a usage error.
Command read_command_line(std::span<const std::string_view> arguments, bool slash_help);

// The usage text, in the program's language; with `slash_help`, the Windows
// one, which names "/?" too and speaks of the console instead of a terminal.
void write_help(std::ostream& out, bool slash_help);

// "fatores X.Y.Z" on the first line, then the license.
void write_version(std::ostream& out);

// Answers the command line of `main` (`argv[0]` the program's name): writes
// the usage text or the version to `out`, or the two lines of a usage error
// to `err`, and returns the exit status (0; 1 when `out` could not be
// written, said on `err`; 2 on a usage error). Returns nothing when there is
// no argument and the dialogue is to run.
std::optional<int> answer_command_line(int argc, const char* const argv[], std::ostream& out, std::ostream& err);

}  // namespace fatores
