// SPDX-License-Identifier: GPL-3.0-or-later
// The examples of the usage text, run as a user would run them from it, at a
// terminal, with the built program first on PATH: each must do what the
// sentence that leads to it says. "espera uma tecla": the result waits for a
// key, which clears the screen; "segue direto": the dialogue runs through
// without one. A copy of the text cannot catch a usage text that says one
// thing while the program does another; this runs what the text says.

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "pty_terminal.h"
#include "transcript.h"

namespace {

using e2e::PtyTerminal;

const std::string summary_12 = "12 Tem  3 Fatores";
const std::string summary_7 = "7 Tem  1 Fatores Logo, eh primo";  // its last blank not shown

// One example line of the usage text, and what the text says of it: the
// lines since the paragraph began or the example before it, joined.
struct Example {
    std::string command;
    std::string said;
};

std::string usage_text() {
    std::string text;
    FILE* help = ::popen(FATORES_BINARY " --help", "r");
    if (help == nullptr) return text;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, help)) > 0;) text.append(block, got);
    ::pclose(help);
    return text;
}

// The usage text's examples are the lines that start with "  echo".
std::vector<Example> examples_in(const std::string& usage) {
    std::vector<Example> examples;
    std::string said;
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) {
            said.clear();
        } else if (line.starts_with("  echo ")) {
            examples.push_back({line.substr(2), said});
            said.clear();
        } else {
            said += line + ' ';
        }
    }
    return examples;
}

bool shows_line(const PtyTerminal& terminal, const std::string& text) {
    for (int row = 1; row <= 24; ++row)
        if (terminal.line(row) == text) return true;
    return false;
}

// The built program's folder first on PATH while it lives, so that the
// examples' "fatores" is the program under test.
class ProgramOnPath {
public:
    ProgramOnPath() {
        const char* path = std::getenv("PATH");
        if (path != nullptr) saved_ = path;
        const std::string binary = FATORES_BINARY;
        ::setenv("PATH", (binary.substr(0, binary.rfind('/')) + ":" + saved_).c_str(), 1);
    }
    ~ProgramOnPath() { ::setenv("PATH", saved_.c_str(), 1); }
    ProgramOnPath(const ProgramOnPath&) = delete;
    ProgramOnPath& operator=(const ProgramOnPath&) = delete;

private:
    std::string saved_;
};

// "espera uma tecla ... e limpa a tela": the result for 12 stays, in the key
// wait, until a key clears the screen for the next prompt, whose zero ends
// the program.
void expect_key_wait_and_clear(PtyTerminal& terminal) {
    ASSERT_TRUE(terminal.wait_until([&] {
        return shows_line(terminal, summary_12) && e2e::is_key_wait_mode(terminal.settings());
    })) << "the result for 12, waiting for a key\n"
        << terminal.screen();
    terminal.type("x");
    ASSERT_TRUE(terminal.wait_until([&] {
        return !shows_line(terminal, summary_12) && terminal.line(2) == transcript::exit_hint;
    })) << "the screen cleared by the key\n"
        << terminal.screen();
    const int status = terminal.wait_for_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// "segue direto": both results, and the end, without a key typed.
void expect_straight_through(PtyTerminal& terminal) {
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the end without a key, status " << status << "\n"
                                                               << terminal.screen();
    EXPECT_TRUE(shows_line(terminal, summary_12) && shows_line(terminal, summary_7)) << terminal.screen();
}

TEST(UsageTextExamples, DoAtATerminalWhatTheUsageTextSays) {
    const std::vector<Example> examples = examples_in(usage_text());
    ASSERT_FALSE(examples.empty()) << "no example in the usage text";
    const ProgramOnPath on_path;
    for (const Example& example : examples) {
        SCOPED_TRACE(example.command);
        const bool waits = example.said.find("espera uma tecla") != std::string::npos;
        const bool runs_through = example.said.find("segue direto") != std::string::npos;
        ASSERT_NE(waits, runs_through) << "the usage text says of it neither or both: " << example.said;
        PtyTerminal terminal({"/bin/sh", "-c", example.command});
        if (waits) {
            expect_key_wait_and_clear(terminal);
        } else {
            expect_straight_through(terminal);
        }
    }
}

}  // namespace
