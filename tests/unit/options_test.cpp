// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: which arguments start the dialogue, which are answered
// on standard output, and which are refused on standard error, with the
// exit status of each.

#include <algorithm>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "command_line_cases.h"
#include "dialogue/options.h"
#include "option_answers.h"
#include "transcript.h"

namespace {

#ifdef _WIN32
constexpr bool slash_help_here = true;
#else
constexpr bool slash_help_here = false;
#endif

struct Answer {
    std::optional<int> status;
    std::string out;
    std::string err;
};

Answer answer(std::vector<std::string> arguments, std::streambuf* out_buffer = nullptr) {
    arguments.insert(arguments.begin(), "fatores");
    std::vector<const char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    if (out_buffer) out.std::ios::rdbuf(out_buffer);
    const auto status = fatores::answer_command_line(static_cast<int>(arguments.size()), argv.data(), out, err);
    return {status, out_buffer ? std::string() : out.str(), err.str()};
}

const std::string help_text = option_answers::usage(slash_help_here);
const std::string& version_text = option_answers::version;

using command_line_cases::Case;
using command_line_cases::Output;

class CommandLine : public ::testing::TestWithParam<Case> {};

// Every case of the shared table: in process the command line is answered,
// or handed over to the dialogue, which is not started here.
TEST_P(CommandLine, AnswersWithTheStatusAndTheTextsOfTheCase) {
    const Case& c = GetParam();
    const Answer got = answer(c.arguments);
    if (c.output == Output::dialogue) {
        EXPECT_EQ(got.status, std::nullopt) << "the dialogue runs";
        EXPECT_EQ(got.out, "");
    } else {
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.out, c.output == Output::usage ? help_text : c.output == Output::version ? version_text : "");
    }
    EXPECT_EQ(got.err, c.refusal.empty() ? "" : command_line_cases::refusal_text(c.refusal));
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLine, ::testing::ValuesIn(command_line_cases::cases(slash_help_here)),
                         [](const auto& info) { return info.param.name; });

TEST(CommandLine, SlashQuestionMarkAsksForHelpOnlyWhereItIsTheConvention) {
    const std::vector<std::string_view> slash{"/?"};
    EXPECT_EQ(fatores::read_command_line(slash, true).action, fatores::Command::Action::help);
    const fatores::Command refused = fatores::read_command_line(slash, false);
    EXPECT_EQ(refused.action, fatores::Command::Action::usage_error);
    EXPECT_EQ(refused.argument, "/?");
}

// A stream buffer that takes nothing, like a full disk.
class FullDevice final : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(CommandLine, OutputThatCannotBeWrittenEndsWithStatusOneAndSaysSo) {
    for (const char* option : {"--help", "--version"}) {
        FullDevice full;
        const Answer got = answer({option}, &full);
        EXPECT_EQ(got.status, 1) << option;
        EXPECT_EQ(got.err, transcript::output_lost + "\n") << option;
    }
}

TEST(CommandLine, HelpTellsTheSyntaxTheRangeTheEndAndTheStatuses) {
    const std::string help = help_text;
    for (const char* part : {"Uso: fatores", "-2147483648 a 2147483647", "0x", "octal", "Zero", "fim da entrada",
                             "tecla", "limpa a tela", "pipe", "--version", "Status de saida", "2  argumento invalido"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    // The program's texts are written without diacritics: plain ASCII.
    EXPECT_TRUE(std::all_of(help.begin(), help.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
}

}  // namespace
