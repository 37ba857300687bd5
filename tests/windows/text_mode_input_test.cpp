// SPDX-License-Identifier: GPL-3.0-or-later
// The text that successive reads give once CR LF is folded: the cases where a
// read ends between a carriage return and what follows it, which is handed on
// at once.

#include "console/windows/text_mode_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console::windows {
namespace {

// The text of the reads `blocks`, then of the end of the input.
std::string text_of(const std::vector<std::string>& blocks) {
    TextModeInput input;
    std::string text;
    for (const std::string& block : blocks) {
        std::string folded(block.size(), '\0');
        folded.resize(input.take(block.data(), block.size(), folded.data()));
        text += folded;
    }
    input.finish();
    return text;
}

struct BlocksCase {
    std::string name;
    std::vector<std::string> blocks;  // the bytes of each read
    std::string text;                 // what the stream delivers
};

class TextModeInputOf : public testing::TestWithParam<BlocksCase> {};

TEST_P(TextModeInputOf, FoldsOnlyCarriageReturnAndLineFeed) { EXPECT_EQ(text_of(GetParam().blocks), GetParam().text); }

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, TextModeInputOf,
    testing::Values(
        BlocksCase{"LineEndsInOneRead", {"12\r\n7\r\n"}, "12\n7\n"},
        BlocksCase{"LoneCarriageReturnsStay", {"12\r7\r0\r"}, "12\r7\r0\r"},
        BlocksCase{"DoubledCarriageReturnKeepsTheFirst", {"a\r\r\nb"}, "a\r\nb"},
        BlocksCase{"LineFeedThenCarriageReturnStay", {"a\n\rb"}, "a\n\rb"},
        // A CR that ends a read is the line end; the LF after it is dropped.
        BlocksCase{"PairSplitBetweenReads", {"12\r", "\n7"}, "12\r7"},
        BlocksCase{"PairSplitThenAnotherPair", {"12\r", "\n7\r\n"}, "12\r7\n"},
        BlocksCase{"CarriageReturnEndingAReadBeforeAnotherCharacter", {"12\r", "7"}, "12\r7"},
        BlocksCase{"OnlyOneLineFeedDropped", {"12\r", "\n\n7"}, "12\r\n7"},
        BlocksCase{"LineFeedDroppedOnlyRightAfterTheCarriageReturn", {"12\r", "7\n"}, "12\r7\n"},
        BlocksCase{"CarriageReturnsAloneInReads", {"\r", "\r", "\n"}, "\r\r"},
        BlocksCase{"CarriageReturnThenPairInTheNextRead", {"a\r", "\r\nb"}, "a\r\nb"},
        BlocksCase{"CarriageReturnAtTheVeryEnd", {"7\r"}, "7\r"},
        BlocksCase{"EmptyReadKeepsTheLineFeedDropped", {"7\r", "", "\n8"}, "7\r8"},
        BlocksCase{"CtrlZAfterACarriageReturnEndsWithIt", {"7\r\x1a\n"}, "7\r"},
        BlocksCase{"CtrlZInTheReadAfterACarriageReturn", {"7\r", "\x1a\n"}, "7\r"},
        BlocksCase{"NothingAfterCtrlZ", {"1\x1a", "2\r\n"}, "1"}),
    [](const testing::TestParamInfo<BlocksCase>& info) { return info.param.name; });
// clang-format on

}  // namespace
}  // namespace console::windows
