// SPDX-License-Identifier: GPL-3.0-or-later
// The program started with a standard descriptor closed (`fatores >&-`,
// `2>&-`, `<&-`) and a terminal on the others: nothing it opens takes the
// closed one's place, so no transcript lands where the user did not send it,
// and the exit status still tells a transcript that could not be written.
// The terminal on the others is left waiting for input.

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "pty_terminal.h"
#include "transcript.h"

namespace {

using e2e::PtyTerminal;

const std::string& heading = transcript::exit_hint;
using transcript::request;
const std::string& lost_message = transcript::output_lost;

// What descriptor `fd` of `process` is open on: a path, or "" when closed.
std::string open_on(pid_t process, int fd) {
    const std::string link = "/proc/" + std::to_string(process) + "/fd/" + std::to_string(fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length < 0 ? std::string() : std::string(target, static_cast<size_t>(length));
}

// The status flags of descriptor `fd` of `process`, as /proc tells them.
long status_flags(pid_t process, int fd) {
    std::ifstream info("/proc/" + std::to_string(process) + "/fdinfo/" + std::to_string(fd));
    for (std::string line; std::getline(info, line);)
        if (line.starts_with("flags:")) return std::strtol(line.c_str() + 6, nullptr, 8);
    return 0;
}

struct Row {
    const char* name;
    std::vector<int> closed;
    bool transcript_shown;  // standard output is the terminal
    int status;             // the exit status at the end
    friend void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }
};

class ClosedStandardDescriptor : public ::testing::TestWithParam<Row> {};

// A whole cycle and a zero, with the descriptors looked at while the program
// edits its first line.
TEST_P(ClosedStandardDescriptor, StaysUnusedAndTheStatusTellsALostTranscript) {
    const Row& row = GetParam();
    e2e::PtyOptions options;
    options.closed_descriptors = row.closed;
    PtyTerminal terminal({FATORES_BINARY}, options);
    ASSERT_TRUE(terminal.wait_until([&] {
        return e2e::is_prompt_mode(terminal.settings()) && PtyTerminal::waiting_for_input(terminal.pid());
    })) << terminal.screen();

    // The terminal's description is shared with the shell that started the
    // program: it stays one whose reads wait for input, whatever the program
    // reads it through.
    for (int fd = 0; fd <= 2; ++fd) {
        if (!open_on(terminal.pid(), fd).starts_with("/dev/pts/")) continue;
        EXPECT_EQ(status_flags(terminal.pid(), fd) & O_NONBLOCK, 0) << "descriptor " << fd << " does not wait";
    }
    for (int fd : row.closed) {
        // Closed, or the null device, which nothing written to reaches.
        const std::string target = open_on(terminal.pid(), fd);
        EXPECT_TRUE(target.empty() || target == "/dev/null") << "descriptor " << fd << " is open on " << target;
    }
    EXPECT_EQ(terminal.screen().find(heading) != std::string::npos, row.transcript_shown) << terminal.screen();

    terminal.type("12\r");
    ASSERT_TRUE(terminal.wait_until([&] { return e2e::is_key_wait_mode(terminal.settings()); })) << terminal.screen();
    terminal.type("x");
    ASSERT_TRUE(terminal.wait_until([&] {
        return e2e::is_prompt_mode(terminal.settings()) && PtyTerminal::waiting_for_input(terminal.pid());
    })) << terminal.screen();
    terminal.type("0\r");
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << terminal.screen();
    EXPECT_EQ(WEXITSTATUS(status), row.status) << terminal.screen();
    const std::string screen = terminal.screen();
    EXPECT_EQ(screen.find(heading) != std::string::npos, row.transcript_shown) << screen;
    EXPECT_EQ(screen.find("12 Tem") != std::string::npos, false) << "the screen was cleared\n" << screen;
    // The message goes to standard error, where there is one.
    const bool error_is_terminal = std::find(row.closed.begin(), row.closed.end(), 2) == row.closed.end();
    EXPECT_EQ(screen.find(lost_message) != std::string::npos, row.status == 1 && error_is_terminal) << screen;
}

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Descriptors, ClosedStandardDescriptor,
    ::testing::Values(Row{"output", {1}, false, 1},
                      Row{"error", {2}, true, 0},
                      Row{"output_and_error", {1, 2}, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(ClosedStandardInput, EndsTheDialogueAsAnEndOfInputWithoutReadingTheTerminal) {
    e2e::PtyOptions options;
    options.closed_descriptors = {0};
    PtyTerminal terminal({FATORES_BINARY}, options);
    const int status = terminal.wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << terminal.screen();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(terminal.line(2), heading) << terminal.screen();
    EXPECT_EQ(terminal.line(4), request) << terminal.screen();
    EXPECT_TRUE(e2e::is_line_mode_with_echo(terminal.settings()));
}

}  // namespace
