// SPDX-License-Identifier: GPL-3.0-or-later
// The decomposition's reports and counts, checked against known
// factorizations: through decompose, as the program calls it, and through
// each kernel this machine can run.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decompose_runs.h"

namespace {

using decompose_runs::Outcome;

struct Case {
    const char* name;
    std::int32_t n;
    std::vector<std::int32_t> factors;

    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class DecomposeTable : public ::testing::TestWithParam<Case> {};

TEST_P(DecomposeTable, ReportsEachFactorInOrderAndCountsThem) {
    const Case& c = GetParam();
    const Outcome expected{c.factors, static_cast<std::int32_t>(c.factors.size())};
    for (const decompose_runs::Way& way : decompose_runs::every_way()) {
        EXPECT_EQ(way.run(c.n), expected) << "through " << way.name;
    }
}

// The cases are laid out by hand, one row or a few related rows a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Numbers, DecomposeTable,
    ::testing::Values(
        // Below 2 there is no candidate at all.
        Case{"one", 1, {}}, Case{"zero", 0, {}}, Case{"minus_one", -1, {}}, Case{"minus_twelve", -12, {}},
        Case{"most_negative", INT32_MIN, {}},
        // Small numbers: the smallest prime, repeated factors, a prime.
        Case{"two", 2, {2}}, Case{"twelve", 12, {2, 2, 3}}, Case{"three_sixty", 360, {2, 2, 2, 3, 3, 5}},
        Case{"ninety_seven", 97, {97}}, Case{"power_of_two", 1024, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        Case{"square_of_prime", 49, {7, 7}},
        // The top of the range: the run must try n itself and stop there.
        Case{"largest_number_is_prime", INT32_MAX, {INT32_MAX}},
        Case{"largest_minus_one", INT32_MAX - 1, {2, 3, 3, 7, 11, 31, 151, 331}},
        // The cofactor reaches 1 at once, and the run goes on to n.
        Case{"two_to_the_30", 1073741824, std::vector<std::int32_t>(30, 2)}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
