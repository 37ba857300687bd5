// SPDX-License-Identifier: GPL-3.0-or-later
// The built program without a controlling terminal (cron, CI, pipes): the
// key wait returns at once and the clear does nothing, so the dialogue runs
// straight through and its transcript must be exact.

#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "batch_run.h"
#include "transcript.h"

namespace {

using namespace std::string_literals;  // "\0"s keeps its NUL bytes
using transcript::invalid;
using transcript::out_of_range;
using transcript::prompt;

// Without a terminal the pause and the clear leave nothing in the transcript.
std::string cycle(const std::string& factors, const std::string& summary) {
    return transcript::cycle(factors, summary, "");
}

const std::string& prime = transcript::prime_remark;

struct Case {
    const char* name;
    std::string input;
    std::string transcript;

    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class Batch : public ::testing::TestWithParam<Case> {};

TEST_P(Batch, WritesTheExactTranscriptAndEndsWithStatusZero) {
    const Case& c = GetParam();
    const e2e::BatchResult result = e2e::run_batch(FATORES_BINARY, c.input);
    EXPECT_EQ(result.output, c.transcript);
    EXPECT_EQ(result.errors, "");
    ASSERT_TRUE(WIFEXITED(result.status)) << result.status;
    EXPECT_EQ(WEXITSTATUS(result.status), 0);
}

// The cases are laid out by hand, one row or a few related rows a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, Batch,
    ::testing::Values(
        Case{"zero_first", "0\n", prompt},
        Case{"twelve", "12\n0\n", cycle("2  2  3  ", "12 Tem  3 Fatores") + prompt},
        Case{"prime", "7\n0\n", cycle("7  ", "7 Tem  1 Fatores" + prime) + prompt},
        Case{"one_line", "12 18 0\n",
             cycle("2  2  3  ", "12 Tem  3 Fatores") + cycle("2  3  3  ", "18 Tem  3 Fatores") + prompt},
        Case{"largest_number", "2147483647 0",
             cycle("2147483647  ", "2147483647 Tem  1 Fatores" + prime) + prompt},
        Case{"hex_and_octal", "0x1F 010 0",
             cycle("31  ", "31 Tem  1 Fatores" + prime) + cycle("2  2  2  ", "8 Tem  3 Fatores") + prompt},
        // End of input ends the program like a zero.
        Case{"no_input", "", prompt},
        Case{"end_without_zero", "12\n", cycle("2  2  3  ", "12 Tem  3 Fatores") + prompt},
        // Tokens without a number, and numbers out of range, are reported.
        Case{"letters_then_number", "12 abc 7 0",
             cycle("2  2  3  ", "12 Tem  3 Fatores") + prompt + invalid + cycle("7  ", "7 Tem  1 Fatores" + prime) +
                 prompt},
        Case{"sign_then_blank", "- 5 0", prompt + invalid + cycle("5  ", "5 Tem  1 Fatores" + prime) + prompt},
        Case{"lone_minus_at_end", "-", prompt + invalid},
        Case{"hex_prefix_at_end", "0x", prompt + invalid},
        Case{"wraps_no_more_to_two", "4294967298 0", prompt + out_of_range + prompt},
        Case{"wraps_no_more_to_zero", "4294967296 3 0",
             prompt + out_of_range + cycle("3  ", "3 Tem  1 Fatores" + prime) + prompt},
        Case{"most_negative_hex", "-0x80000000 0", cycle("", "-2147483648 Tem  0 Fatores") + prompt},
        // Byte-order marks at the start, as Windows tools write them: UTF-8's
        // is skipped, UTF-16 (either byte order) is read as text; the same
        // bytes later are read as any others.
        Case{"utf8_mark", "\xEF\xBB\xBF" "12\r\n0\r\n", cycle("2  2  3  ", "12 Tem  3 Fatores") + prompt},
        Case{"utf8_mark_later", "7 \xEF\xBB\xBF 12 0",
             cycle("7  ", "7 Tem  1 Fatores" + prime) + prompt + invalid + cycle("2  2  3  ", "12 Tem  3 Fatores") +
                 prompt},
        Case{"utf16_little_endian", "\xFF\xFE" "1\0" "2\0" "\r\0\n\0" "7\0" "\r\0\n\0" "0\0" "\r\0\n\0"s,
             cycle("2  2  3  ", "12 Tem  3 Fatores") + cycle("7  ", "7 Tem  1 Fatores" + prime) + prompt},
        Case{"utf16_big_endian", "\xFE\xFF" "\0" "1" "\0" "2" "\0" "\n" "\0" "0"s,
             cycle("2  2  3  ", "12 Tem  3 Fatores") + prompt},
        Case{"utf16_mark_later", "7 \xFF\xFE 0", cycle("7  ", "7 Tem  1 Fatores" + prime) + prompt + invalid + prompt}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(BatchToFile, TheFileHoldsTheWholeTranscript) {
    // Output to a file is block-buffered; nothing may be lost at the end.
    const std::string path = ::testing::TempDir() + "fatores_transcript_" + std::to_string(::getpid());
    std::string input, expected;
    for (int n = 2; n <= 400; ++n) input += std::to_string(n) + "\n";
    input += "0\n";
    e2e::BatchOptions to_file;
    to_file.output = e2e::BatchOptions::Output::file;
    to_file.output_path = path;
    const e2e::BatchResult result = e2e::run_batch(FATORES_BINARY, {{input, 1}}, to_file);
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 0);

    std::ifstream file(path, std::ios::binary);
    std::stringstream written;
    written << file.rdbuf();
    std::remove(path.c_str());
    const e2e::BatchResult piped = e2e::run_batch(FATORES_BINARY, input);
    EXPECT_GT(written.str().size(), 8192u) << "the transcript should span several buffers";
    EXPECT_EQ(written.str(), piped.output);
    EXPECT_TRUE(written.str().ends_with("\n\n400 Tem  6 Fatores" + prompt)) << "the end of the transcript";
}

}  // namespace
