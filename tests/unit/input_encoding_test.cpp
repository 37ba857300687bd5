// SPDX-License-Identifier: GPL-3.0-or-later
// The byte-order marks at the start of the input: what successive reads give
// once a mark is skipped or its UTF-16 is turned into UTF-8, with the reads
// cut at every awkward place; and the stream buffer that reads through it.

#include "console/input_encoding.h"

#include <gtest/gtest.h>

#include <istream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace console {
namespace {

using namespace std::string_literals;  // "\0"s keeps its NUL bytes

// The text of the reads `blocks`, then of the end of the input.
std::string text_of(const std::vector<std::string>& blocks) {
    InputEncoding encoding;
    std::string text;
    for (const std::string& block : blocks) encoding.take(block, text);
    encoding.finish(text);
    return text;
}

struct BlocksCase {
    std::string name;
    std::vector<std::string> blocks;  // the bytes of each read
    std::string text;                 // what the number reader gets
};

class InputEncodingOf : public testing::TestWithParam<BlocksCase> {};

TEST_P(InputEncodingOf, SkipsOrFollowsTheMarkAtTheStartOnly) { EXPECT_EQ(text_of(GetParam().blocks), GetParam().text); }

// Where the reads end changes nothing: the same bytes cut at any one place.
TEST_P(InputEncodingOf, GivesTheSameTextWhereverTheReadsEnd) {
    std::string bytes;
    for (const std::string& block : GetParam().blocks) bytes += block;
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        EXPECT_EQ(text_of({bytes.substr(0, cut), bytes.substr(cut)}), GetParam().text) << "cut after " << cut;
    }
}

const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, InputEncodingOf,
    testing::Values(
        // Without a mark, bytes as they are.
        BlocksCase{"NoMark", {"12\n7\n"}, "12\n7\n"},
        BlocksCase{"NoInput", {}, ""},
        BlocksCase{"EmptyReadsFirst", {"", "", "12"}, "12"},
        BlocksCase{"HighBytesThatAreNoMark", {"\xEF\xBB" "A", "\xFF" "1"}, "\xEF\xBB" "A\xFF" "1"},
        BlocksCase{"LoneFirstByteOfAMarkThenEnd", {"\xFF"}, "\xFF"},
        BlocksCase{"TwoBytesOfTheUtf8MarkThenEnd", {"\xEF\xBB"}, "\xEF\xBB"},
        // UTF-8: the mark is skipped, once.
        BlocksCase{"Utf8Mark", {"\xEF\xBB\xBF" "12\r\n0\r\n"}, "12\r\n0\r\n"},
        BlocksCase{"Utf8MarkAByteARead", {"\xEF", "\xBB", "\xBF", "12"}, "12"},
        BlocksCase{"Utf8MarkAlone", {"\xEF\xBB\xBF"}, ""},
        BlocksCase{"SecondUtf8MarkIsRead", {"\xEF\xBB\xBF\xEF\xBB\xBF" "1"}, "\xEF\xBB\xBF" "1"},
        BlocksCase{"Utf8MarkLaterIsRead", {"12 \xEF\xBB\xBF" "7"}, "12 \xEF\xBB\xBF" "7"},
        BlocksCase{"Utf16MarkAfterTheUtf8MarkIsRead", {"\xEF\xBB\xBF\xFF\xFE" "1"}, "\xFF\xFE" "1"},
        BlocksCase{"Utf16MarkLaterIsRead", {"1\xFF\xFE" "2"}, "1\xFF\xFE" "2"},
        // UTF-16 little-endian, as Windows PowerShell's ">" writes it.
        BlocksCase{"Utf16LittleEndian", {"\xFF\xFE" "1\0" "2\0" "\r\0\n\0" "0\0"s}, "12\r\n0"},
        BlocksCase{"Utf16LittleEndianMarkAlone", {"\xFF\xFE"}, ""},
        BlocksCase{"Utf16UnitsCutBetweenReads", {"\xFF", "\xFE" "1", "\0" "2"s, "\0"s}, "12"},
        BlocksCase{"Utf16BeyondAscii", {"\xFF\xFE" "\xE9\0" "\xAC\x20" "\x1A\x01"s}, "\xC3\xA9" "\xE2\x82\xAC" "\xC4\x9A"},
        BlocksCase{"Utf16NulIsANulByte", {"\xFF\xFE" "\0\0" "1\0"s}, "\0" "1"s},
        BlocksCase{"Utf16MarkAgainIsACharacter", {"\xFF\xFE" "\xFF\xFE" "1\0"s}, "\xEF\xBB\xBF" "1"},
        BlocksCase{"Utf16SurrogatePair", {"\xFF\xFE" "\x3D\xD8\x00\xDE"s}, "\xF0\x9F\x98\x80"},
        BlocksCase{"Utf16SurrogatePairCutBetweenReads", {"\xFF\xFE\x3D", "\xD8\x00"s, "\xDE" "1\0"s}, "\xF0\x9F\x98\x80" "1"},
        BlocksCase{"Utf16LoneLowSurrogate", {"\xFF\xFE" "\x00\xDC" "1\0"s}, replacement + "1"},
        BlocksCase{"Utf16HighSurrogateBeforeAnotherCharacter", {"\xFF\xFE" "\x3D\xD8" "1\0"s}, replacement + "1"},
        BlocksCase{"Utf16HighSurrogateAtTheEnd", {"\xFF\xFE" "1\0" "\x3D\xD8"s}, "1" + replacement},
        BlocksCase{"Utf16OddByteAtTheEnd", {"\xFF\xFE" "1\0" "2"s}, "1" + replacement},
        // UTF-16 big-endian.
        BlocksCase{"Utf16BigEndian", {"\xFE\xFF" "\0" "1\0" "2\0\n"s}, "12\n"},
        BlocksCase{"Utf16BigEndianBeyondAscii", {"\xFE\xFF" "\x20\xAC" "\xD8\x3D\xDE\x00"s}, "\xE2\x82\xAC" "\xF0\x9F\x98\x80"}),
    [](const testing::TestParamInfo<BlocksCase>& info) { return info.param.name; });
// clang-format on

// A source that gives one block a read and counts its reads, as a pipe gives
// what was written so far.
class BlockSource final : public std::streambuf {
public:
    explicit BlockSource(std::vector<std::string> blocks) : blocks_(std::move(blocks)) {}
    int reads = 0;

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (next_ == blocks_.size()) return traits_type::eof();
        ++reads;
        std::string& block = blocks_[next_++];
        setg(block.data(), block.data(), block.data() + block.size());
        return traits_type::to_int_type(*gptr());
    }

private:
    std::vector<std::string> blocks_;
    std::size_t next_ = 0;
};

TEST(EncodedInputBuffer, TakesNoMoreThanOneReadOfItsSourceAtATime) {
    auto source =
        std::make_unique<BlockSource>(std::vector<std::string>{"\xEF\xBB\xBF"
                                                               "12\n",
                                                               "7\n"});
    const BlockSource& reads = *source;
    EncodedInputBuffer buffer(std::move(source));
    EXPECT_EQ(buffer.sgetc(), '1');
    // A second read would wait for more from a pipe kept open.
    EXPECT_EQ(reads.reads, 1);
    std::istream in(&buffer);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "12\n7\n");
}

TEST(EncodedInputBuffer, ReadsUtf16ThatComesAByteARead) {
    const std::string bytes =
        "\xFF\xFE"
        "1\0"
        "2\0"
        "\n\0"s;
    std::vector<std::string> blocks;
    for (const char byte : bytes) blocks.emplace_back(1, byte);
    EncodedInputBuffer buffer(std::make_unique<BlockSource>(blocks));
    std::istream in(&buffer);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "12\n");
}

TEST(EncodedInputBuffer, ReadsAStreamWithoutAMarkWhole) {
    std::string lines;
    for (int n = 0; n < 20000; ++n) lines += std::to_string(n) + "\n";
    EncodedInputBuffer buffer(std::make_unique<std::stringbuf>(lines));
    std::istream in(&buffer);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), lines);
}

}  // namespace
}  // namespace console
