// SPDX-License-Identifier: GPL-3.0-or-later
// The built program started with arguments, as a shell starts it: the exit
// status and what it writes on standard output and standard error. Standard
// input is /dev/null, so a dialogue that starts ends at once after its
// prompt, and shows in the output.

#include <ostream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "batch_run.h"
#include "command_line_cases.h"
#include "option_answers.h"
#include "transcript.h"
#include "version.h"

namespace {

// Runs the program with `arguments`, in a session of its own (no controlling
// terminal), standard input /dev/null.
e2e::BatchResult run_program(const std::vector<std::string>& arguments) {
    e2e::BatchOptions options;
    options.input = e2e::BatchOptions::Input::dev_null;
    options.arguments = arguments;
    return e2e::run_batch(FATORES_BINARY, {}, options);
}

using command_line_cases::Case;
using command_line_cases::Output;

class ProgramArguments : public ::testing::TestWithParam<Case> {};

// Every case of the shared table. Without arguments the dialogue starts: its
// prompt, then the end of the input ends it.
TEST_P(ProgramArguments, ExitStatusAndStreamsAreThoseOfTheCase) {
    const Case& c = GetParam();
    const e2e::BatchResult run = run_program(c.arguments);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), c.status);
    EXPECT_EQ(run.output, c.output == Output::usage      ? option_answers::usage(false)
                          : c.output == Output::version  ? option_answers::version
                          : c.output == Output::dialogue ? transcript::prompt
                                                         : "");
    EXPECT_EQ(run.errors, c.refusal.empty() ? "" : command_line_cases::refusal_text(c.refusal));
}

INSTANTIATE_TEST_SUITE_P(Runs, ProgramArguments, ::testing::ValuesIn(command_line_cases::cases(false)),
                         [](const auto& info) { return info.param.name; });

TEST(ProgramVersion, FirstLineIsTheNameAndTheProjectVersion) {
    const e2e::BatchResult run = run_program({"--version"});
    EXPECT_EQ(run.output.substr(0, run.output.find('\n') + 1), std::string("fatores ") + FATORES_VERSION + "\n");
}

}  // namespace
