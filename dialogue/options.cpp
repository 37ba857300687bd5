// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"

#include <ostream>
#include <vector>

#include "texts.h"
#include "version.h"

namespace fatores {
namespace {

// An argument that looks like an option, as opposed to an operand; a lone
// "-" is an operand by convention.
bool looks_like_option(std::string_view argument, bool slash_help) {
    // The size test comes first because front() on an empty view is undefined; an empty argument
    // therefore counts as an operand.
    return (argument.size() > 1 && argument.front() == '-') || (slash_help && argument.starts_with('/'));
}

}  // namespace

// Only the first argument decides: "--help extra" gives help, while "extra --help" is a usage
// error naming "extra". That argument is returned as a view, so the caller's characters must
// outlive the Command.
Command read_command_line(std::span<const std::string_view> arguments, bool slash_help) {
    if (arguments.empty()) return {};
    const std::string_view first = arguments.front();
    if (first == "--help" || first == "-h" || (slash_help && first == "/?")) return {Command::Action::help, {}};
    if (first == "--version") return {Command::Action::version, {}};
    return {Command::Action::usage_error, first};
}

void write_help(std::ostream& out, bool slash_help) {
    out << texts::usage_start << (slash_help ? texts::usage_key_wait_in_a_console : texts::usage_key_wait_on_a_terminal)
        << texts::usage_options_heading << (slash_help ? texts::usage_options_with_slash : texts::usage_options)
        << texts::usage_after_options;
}

void write_version(std::ostream& out) { out << texts::version_start << FATORES_VERSION << texts::version_end; }

std::optional<int> answer_command_line(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
    // Skips the program name: argc 3 gives the two views argv[1] and argv[2]. With argc 0 both
    // ends are argv, an empty range, where argv + 1 would start past the end.
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
#ifdef _WIN32
    constexpr bool slash_help = true;
#else
    constexpr bool slash_help = false;
#endif
    const Command command = read_command_line(arguments, slash_help);
    switch (command.action) {
    // No status tells main to go on to the dialogue; every other action ends the program with the
    // status returned.
    case Command::Action::dialogue: return std::nullopt;
    case Command::Action::usage_error:
        err << texts::refusal_start
            << (looks_like_option(command.argument, slash_help) ? texts::unknown_option : texts::unexpected_argument)
            << texts::before_argument << command.argument << texts::after_argument << texts::try_help << std::flush;
        return 2;
    case Command::Action::help: write_help(out, slash_help); break;
    case Command::Action::version: write_version(out); break;
    }
    // Buffered text may fail only when it is written out, so the flush must precede the test of
    // the stream; otherwise a full disk could still yield 0.
    out.flush();
    if (out) return 0;
    err << texts::output_lost << std::flush;
    return 1;
}

}  // namespace fatores
