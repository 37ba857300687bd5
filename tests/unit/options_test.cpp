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

#include "dialogue/options.h"
#include "option_answers.h"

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

std::string refusal(const std::string& what) {
    return "fatores: " + what + "\nTente 'fatores --help' para mais informacoes.\n";
}

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<int> status;  // nothing: the dialogue runs
    std::string out;
    std::string err;

    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class CommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLine, AnswersWithTheStatusAndTheTextsOfTheCase) {
    const Case& c = GetParam();
    const Answer got = answer(c.arguments);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
}

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLine,
    ::testing::Values(
        Case{"no_argument_runs_the_dialogue", {}, std::nullopt, "", ""},
        Case{"help", {"--help"}, 0, help_text, ""},
        Case{"h", {"-h"}, 0, help_text, ""},
        Case{"version", {"--version"}, 0, version_text, ""},
        Case{"unknown_option", {"--ajuda"}, 2, "", refusal("opcao desconhecida: '--ajuda'")},
        Case{"unknown_short_option", {"-v"}, 2, "", refusal("opcao desconhecida: '-v'")},
        Case{"operand", {"12"}, 2, "", refusal("argumento inesperado: '12'")},
        Case{"lone_dash_is_an_operand", {"-"}, 2, "", refusal("argumento inesperado: '-'")},
        Case{"empty_argument", {""}, 2, "", refusal("argumento inesperado: ''")},
        // Options are not abbreviated, and a number is not an option.
        Case{"abbreviation", {"--vers"}, 2, "", refusal("opcao desconhecida: '--vers'")},
        Case{"negative_number", {"-12"}, 2, "", refusal("opcao desconhecida: '-12'")},
        // The first argument decides; what follows it is not looked at.
        Case{"version_then_unknown", {"--version", "--ajuda"}, 0, version_text, ""},
        Case{"unknown_then_help", {"--ajuda", "--help"}, 2, "", refusal("opcao desconhecida: '--ajuda'")},
        Case{"slash_question_mark", {"/?"}, slash_help_here ? std::optional<int>(0) : 2,
             slash_help_here ? help_text : "",
             slash_help_here ? "" : refusal("argumento inesperado: '/?'")}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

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
        EXPECT_EQ(got.err, "fatores: a saida nao pode ser escrita por completo\n") << option;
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
