// SPDX-License-Identifier: GPL-3.0-or-later
// The built program against inputs and outputs that go wrong: broken and
// full outputs, closed inputs, garbage and inputs of hundreds of megabytes.
// Nothing may hang, crash, or be reported as success when it was lost.

#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "batch_run.h"
#include "program_environment.h"
#include "transcript.h"

namespace {

using e2e::BatchOptions;
using e2e::InputPiece;
using transcript::invalid;
using transcript::out_of_range;
using transcript::prompt;

const std::string output_lost = transcript::output_lost + "\n";
const std::string& prime = transcript::prime_remark;

std::string cycle(const std::string& factors, const std::string& summary) {
    return transcript::cycle(factors, summary, "");
}

void expect_exit(const e2e::BatchResult& result, int code) {
    ASSERT_TRUE(WIFEXITED(result.status)) << "wait status " << result.status;
    EXPECT_EQ(WEXITSTATUS(result.status), code);
}

// ---- Outputs that fail ---------------------------------------------------------

struct BrokenOutput {
    const char* name;
    BatchOptions::Output output;
    bool sigpipe_ignored;
    friend void PrintTo(const BrokenOutput& b, std::ostream* os) { *os << b.name; }
};

class LostOutput : public ::testing::TestWithParam<BrokenOutput> {};

// The dialogue may not be cut short by a full disk or a closed descriptor,
// but the lost transcript must not pass for success: one line on standard
// error and exit status 1.
TEST_P(LostOutput, IsReportedOnceWithStatusOne) {
    BatchOptions options;
    options.output = GetParam().output;
    options.sigpipe_ignored = GetParam().sigpipe_ignored;
    const auto result = e2e::run_batch(FATORES_BINARY, {{"12 7 abc 0\n", 1}}, options);
    expect_exit(result, 1);
    EXPECT_EQ(result.errors, output_lost);
}

// The cases are laid out by hand, one row or a few related rows a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Outputs, LostOutput,
    ::testing::Values(BrokenOutput{"full_disk", BatchOptions::Output::dev_full, false},
                      BrokenOutput{"closed_descriptor", BatchOptions::Output::closed, false},
                      BrokenOutput{"closed_pipe_with_sigpipe_ignored", BatchOptions::Output::broken_pipe, true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(ClosedPipe, EndsTheProgramBySigpipe) {
    BatchOptions options;
    options.output = BatchOptions::Output::broken_pipe;
    options.keep_input_open = true;  // it must end without reading on
    const auto result = e2e::run_batch(FATORES_BINARY, {{"12\n", 1}}, options);
    ASSERT_TRUE(WIFSIGNALED(result.status)) << result.status;
    EXPECT_EQ(WTERMSIG(result.status), SIGPIPE);
}

TEST(ClosedPipe, WithSigpipeIgnoredEndsAtTheFirstFailedWrite) {
    // Input stays open: a program that went on after the failed write would
    // wait for more input for ever; this one must end at once by itself.
    BatchOptions options;
    options.output = BatchOptions::Output::broken_pipe;
    options.sigpipe_ignored = true;
    options.keep_input_open = true;
    const auto result = e2e::run_batch(FATORES_BINARY, {{"12\n", 1}}, options);
    expect_exit(result, 1);
    EXPECT_EQ(result.errors, output_lost);
}

// ---- Inputs that are not there -------------------------------------------------------

TEST(MissingInput, ClosedOrEmptyInputEndsLikeAZero) {
    for (const auto input : {BatchOptions::Input::closed, BatchOptions::Input::dev_null}) {
        BatchOptions options;
        options.input = input;
        const auto result = e2e::run_batch(FATORES_BINARY, {}, options);
        expect_exit(result, 0);
        EXPECT_EQ(result.output, prompt);
        EXPECT_EQ(result.errors, "");
        // It ended by itself (a program that spun would have been killed at
        // the harness's deadline); its CPU time is recorded here.
        ::testing::Test::RecordProperty("cpu_seconds", std::to_string(result.cpu_seconds));
        EXPECT_LT(result.cpu_seconds, 5.0) << "spinning";
    }
}

// Descriptors handed over in non-blocking mode: the pipes, or standard
// output a terminal that is not the controlling one, read as the output
// comes or by a reader that stalls.
struct NonBlockingRow {
    const char* name;
    BatchOptions::Output output;
    bool slow_reader;
    friend void PrintTo(const NonBlockingRow& row, std::ostream* os) { *os << row.name; }
};

class NonBlocking : public ::testing::TestWithParam<NonBlockingRow> {};

TEST_P(NonBlocking, OutputsAreWaitedOnAndWrittenWhole) {
    // Input comes later than the first read and output is large: "try
    // again" from either descriptor must make the program wait, not give
    // up, and a write that took only part of what it was given must go on
    // with the rest.
    BatchOptions options;
    options.nonblocking_pipes = true;
    options.output = GetParam().output;
    options.slow_reader = GetParam().slow_reader;
    std::string input;
    for (int n = 1000; n < 3000; ++n) input += std::to_string(n) + "\n";
    const auto piped = e2e::run_batch(FATORES_BINARY, input + "0\n");
    const auto result = e2e::run_batch(FATORES_BINARY, {{input, 1}, {"0\n", 1}}, options);
    expect_exit(result, 0);
    EXPECT_TRUE(result.output == piped.output)
        << result.output.size() << " bytes of transcript instead of " << piped.output.size();
    EXPECT_EQ(result.errors, "");
}

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Descriptors, NonBlocking,
    ::testing::Values(
        NonBlockingRow{"pipes_read_as_the_output_comes", BatchOptions::Output::pipe, false},
        NonBlockingRow{"pipes_read_slowly", BatchOptions::Output::pipe, true},
        NonBlockingRow{"another_terminal_read_slowly", BatchOptions::Output::other_terminal, true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A kill while the program waits on a pipe: for input that has not come,
// or for a reader that does not read its output. It ends at once, by the
// signal, and does not wait for the pipe.
struct KilledRow {
    const char* name;
    bool output_read;  // whether the test reads the output at all
    std::string input;
    friend void PrintTo(const KilledRow& row, std::ostream* os) { *os << row.name; }
};

class KilledOnAPipe : public ::testing::TestWithParam<KilledRow> {};

TEST_P(KilledOnAPipe, EndsByTheSignalWithoutWaitingForThePipe) {
    int input[2];
    int output[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        e2e::give_program_environment("");
        // Through the emulator that runs the program in a cross build.
        const char* argv[] = {FATORES_EMULATOR_ARGV FATORES_BINARY, nullptr};
        ::execvp(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    // The input end stays open: nothing but the signal ends the program.
    ASSERT_EQ(::write(input[1], GetParam().input.data(), GetParam().input.size()),
              static_cast<ssize_t>(GetParam().input.size()));
    char first[256];
    if (GetParam().output_read) {
        ASSERT_GT(::read(output[0], first, sizeof first), 0);  // the prompt: the input is waited for
    }
    ::kill(program, SIGTERM);
    int status = 0;
    pid_t ended = 0;
    for (int tenth = 0; tenth < 300 && ended == 0; ++tenth) {
        ended = ::waitpid(program, &status, WNOHANG);
        if (ended == 0) ::usleep(100000);
    }
    if (ended == 0) {
        ::kill(program, SIGKILL);
        ::waitpid(program, &status, 0);
    }
    ::close(input[1]);
    ::close(output[0]);
    ASSERT_NE(ended, 0) << "still running 30 s after the kill";
    ASSERT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

std::string many_lines() {
    std::string lines;
    for (int n = 1000; n < 3000; ++n) lines += std::to_string(n) + "\n";
    return lines;
}

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Kills, KilledOnAPipe,
    ::testing::Values(KilledRow{"waiting_for_input", true, ""},
                      KilledRow{"waiting_for_the_reader", false, many_lines()}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- Garbage -------------------------------------------------------------------

TEST(Garbage, ControlBytesNulBytesAndBrokenUtf8AreTokensLikeAnyOther) {
    const std::string input =
        std::string("\0\x01\x7f", 3) + " 12 \xff\xfe\xc3 \x1b[A\t-\x80 7\r\n" + std::string("5\0", 2) + " 0";
    const auto result = e2e::run_batch(FATORES_BINARY, input);
    expect_exit(result, 0);
    EXPECT_EQ(result.output, prompt + invalid + cycle("2  2  3  ", "12 Tem  3 Fatores") + prompt + invalid + prompt +
                                 invalid + prompt + invalid + cycle("7  ", "7 Tem  1 Fatores" + prime) +
                                 cycle("5  ", "5 Tem  1 Fatores" + prime) + prompt + invalid + prompt);
}

// ---- Huge inputs ----------------------------------------------------------------

// Peak memory of a run that reads next to nothing, to compare with.
long baseline_peak_kb() {
    static const long peak = e2e::run_batch(FATORES_BINARY, "7 0").peak_memory_kb;
    return peak;
}

struct HugeInput {
    const char* name;
    std::vector<InputPiece> input;
    std::string transcript;
    friend void PrintTo(const HugeInput& h, std::ostream* os) { *os << h.name; }
};

class Huge : public ::testing::TestWithParam<HugeInput> {};

// Memory stays bounded by the stream buffer: reading a gigabyte may not grow
// the program by more than a few megabytes over a run that reads nothing.
TEST_P(Huge, EndsByTheRulesInBoundedMemory) {
    const auto result = e2e::run_batch(FATORES_BINARY, GetParam().input);
    expect_exit(result, 0);
    EXPECT_EQ(result.output, GetParam().transcript);
    const long growth_kb = result.peak_memory_kb - baseline_peak_kb();
    ::testing::Test::RecordProperty("peak_memory_kb", std::to_string(result.peak_memory_kb));
    ::testing::Test::RecordProperty("cpu_seconds", std::to_string(result.cpu_seconds));
    EXPECT_LT(growth_kb, 8 * 1024) << "peak " << result.peak_memory_kb << " KB against " << baseline_peak_kb();
}

const std::string one_kb_of_letters(1024, 'x');
const std::string one_kb_of_nines(1024, '9');
// Repeat counts as products of a size_t, computed in the type they are kept in.
constexpr std::size_t kilo = 1024;

// The cases are laid out by hand, one row or a few related rows a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Inputs, Huge,
    ::testing::Values(
        // A gigabyte-long token without a line feed: one message.
        HugeInput{"one_gigabyte_token", {{one_kb_of_letters, kilo * kilo}, {" 7 0", 1}},
                  prompt + invalid + cycle("7  ", "7 Tem  1 Fatores" + prime) + prompt},
        // A line of hundreds of megabytes of blanks before a number.
        HugeInput{"blank_line_of_256_megabytes", {{std::string(1024, ' '), 256 * kilo}, {"12 0", 1}},
                  cycle("2  2  3  ", "12 Tem  3 Fatores") + prompt},
        // A digit run of ten million digits: out of range, taken whole.
        HugeInput{"ten_million_digits", {{"-", 1}, {one_kb_of_nines, 10 * kilo}, {" 5 0", 1}},
                  prompt + out_of_range + cycle("5  ", "5 Tem  1 Fatores" + prime) + prompt},
        // Leading zeros do not make a number large: 0000...0017 is octal 15.
        HugeInput{"ten_million_octal_zeros", {{"0", 10 * kilo * kilo}, {"17 0", 1}},
                  cycle("3  5  ", "15 Tem  2 Fatores") + prompt}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
