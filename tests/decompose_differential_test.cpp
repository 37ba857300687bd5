// decompose against decompose_plain, the reference, on every kernel this
// machine can run: the same reports in the same order and the same count.
// Where the plain loop would take seconds (n near 2^31), the reports are
// checked against facts instead: they are primes, in increasing order, and
// their product is n.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "dialogue/decompose.h"
#include "dialogue/decompose_paths.h"

namespace {

using fatores::lanes::Path;

constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();

struct Outcome {
    std::vector<std::int32_t> reports;
    std::int32_t count;

    bool operator==(const Outcome&) const = default;
};

Outcome plain(std::int32_t n) {
    Outcome outcome{{}, 0};
    outcome.count = fatores::decompose_plain(n, [&](std::int32_t f) { outcome.reports.push_back(f); });
    return outcome;
}

Outcome on_path(const Path& path, std::int32_t n) {
    Outcome outcome{{}, 0};
    outcome.count = fatores::lanes::decompose_on(path, n, [&](std::int32_t f) { outcome.reports.push_back(f); });
    return outcome;
}

Outcome fast(std::int32_t n) {
    Outcome outcome{{}, 0};
    outcome.count = fatores::decompose(n, [&](std::int32_t f) { outcome.reports.push_back(f); });
    return outcome;
}

void PrintTo(const Outcome& outcome, std::ostream* os) {
    *os << "count " << outcome.count << ", reports";
    for (std::int32_t f : outcome.reports) *os << ' ' << f;
}

// decompose and every runnable path give the plain loop's outcome for n.
void expect_same_as_plain(std::int32_t n) {
    SCOPED_TRACE(testing::Message() << "n = " << n);
    const Outcome expected = plain(n);
    EXPECT_EQ(fast(n), expected);
    for (const Path& path : fatores::lanes::runnable_paths()) {
        EXPECT_EQ(on_path(path, n), expected) << "on the " << path.name << " kernel";
    }
}

// Trial division up to the square root: an independent primality check.
bool is_prime(std::int64_t x) {
    if (x < 2) return false;
    for (std::int64_t d = 2; d * d <= x; ++d) {
        if (x % d == 0) return false;
    }
    return true;
}

// The reports are n's prime factorization: primes, increasing, product n.
void expect_factorization(const Outcome& outcome, std::int32_t n) {
    std::int64_t product = 1;
    for (std::size_t k = 0; k < outcome.reports.size(); ++k) {
        EXPECT_TRUE(is_prime(outcome.reports[k])) << outcome.reports[k];
        if (k > 0) {
            EXPECT_LE(outcome.reports[k - 1], outcome.reports[k]);
        }
        product *= outcome.reports[k];
    }
    EXPECT_EQ(product, n);
    EXPECT_EQ(outcome.count, static_cast<std::int32_t>(outcome.reports.size()));
}

void expect_factorization_on_every_path(std::int32_t n) {
    SCOPED_TRACE(testing::Message() << "n = " << n);
    for (const Path& path : fatores::lanes::runnable_paths()) {
        SCOPED_TRACE(path.name);
        expect_factorization(on_path(path, n), n);
    }
}

// The tests below run every runnable kernel; this one makes sure the AVX2
// kernel is among them, and is decompose's choice, wherever it can run, and
// that 32-bit x86 also runs the SSE2 kernel where the processor has SSE2.
TEST(DecomposeDifferential, ChoosesAvx2WhereTheProcessorHasIt) {
    const std::vector<Path> paths = fatores::lanes::runnable_paths();
    ASSERT_FALSE(paths.empty());
    EXPECT_STREQ(paths.front().name, "portable");
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        EXPECT_STREQ(paths.back().name, "avx2");
    } else {
        for (const Path& path : paths) EXPECT_STRNE(path.name, "avx2");
    }
#if defined(__i386__) && !defined(__SSE2__)
    // 32-bit x86 below SSE2: the SSE2 kernel joins the baseline's.
    const bool has_sse2 =
        std::any_of(paths.begin(), paths.end(), [](const Path& path) { return std::strcmp(path.name, "sse2") == 0; });
    EXPECT_EQ(has_sse2, __builtin_cpu_supports("sse2") != 0);
#endif
#endif
}

// Every small n: all ends of the division zone, every tail length and every
// lane position of small factors, for both lane counts.
TEST(DecomposeDifferential, EveryNumberUpTo5000MatchesPlainLoop) {
    for (std::int32_t n = -3; n <= 5000; ++n) expect_same_as_plain(n);
}

TEST(DecomposeDifferential, BoundaryTableMatchesPlainLoop) {
    struct Row {
        const char* name;
        std::int32_t n;
    };
    const Row rows[] = {
        {"smallest Number", std::numeric_limits<std::int32_t>::min()},
        {"negative", -1000000},
        {"negative one", -1},
        {"zero", 0},
        {"one", 1},
        // The largest factor lands in a given lane of a block (n = 2p).
        {"factor in the first lane, 16 lanes", 2 * 500029},
        {"factor in the last lane, 16 lanes", 2 * 500237},
        {"factor in the first lane, 32 lanes", 2 * 500579},
        {"factor in the last lane, 32 lanes", 2 * 500257},
        // A prime's run ends in a tail of a given length after the last block.
        {"prime, no tail, 16 lanes", 1000577},
        {"prime, tail of 15, 16 lanes", 1000159},
        {"prime, no tail, 32 lanes", 1000121},
        {"prime, tail of 31, 32 lanes", 1000409},
        // The cofactor changes in the lanes, and small factors are left.
        {"small cofactor then a large prime", 2 * 3 * 5 * 7 * 4391},
        {"large prime times a small square", 9 * 111119},
        {"two primes near each other", 1009 * 1013},
        // Squares and prime powers: one factor divides again and again.
        {"prime square", 1009 * 1009},
        {"square of a prime near the lane zone", 997 * 997},
        {"power of two", 1 << 20},
        {"power of three", 1594323},
        {"power of seven", 823543},
        {"power of two times a prime", (1 << 12) * 241},
        {"power of two less one", (1 << 21) - 1},
        {"power of two plus one", (1 << 22) + 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expect_same_as_plain(row.n);
    }
}

TEST(DecomposeDifferential, SeededRandomSampleMatchesPlainLoop) {
    std::mt19937 random(20261222);
    std::uniform_int_distribution<std::int32_t> number(2, 3000000);
    for (int k = 0; k < 120; ++k) expect_same_as_plain(number(random));
}

// n = m * p with p a prime much larger than m: p is found in the lanes, at a
// position that varies with n, and m is what is left.
TEST(DecomposeDifferential, SeededRandomLargePrimeTimesSmallCofactorMatchesPlainLoop) {
    std::mt19937 random(314159);
    std::uniform_int_distribution<std::int32_t> cofactor(1, 40);
    for (int k = 0; k < 60; ++k) {
        const std::int32_t m = cofactor(random);
        std::uniform_int_distribution<std::int32_t> candidate(2, 3000000 / m);
        std::int32_t p = candidate(random);
        while (!is_prime(p)) --p;
        expect_same_as_plain(m * p);
    }
}

// One full plain run near the largest Number (it takes seconds): the lanes'
// arithmetic stays in range right up to it, and the large factor is found in
// the lanes.
TEST(DecomposeDifferential, NearLargestNumberMatchesPlainLoop) {
    expect_same_as_plain(largest - 2);  // 5 * 19 * 22605091
}

TEST(DecomposeDifferential, FullRunsReportKnownFactors) {
    const std::vector<std::int32_t> thirty_twos(30, 2);
    const struct {
        std::int32_t n;
        Outcome expected;
    } rows[] = {
        {2147483647, {{2147483647}, 1}},
        {2147483646, {{2, 3, 3, 7, 11, 31, 151, 331}, 8}},
        {1073741824, {thirty_twos, 30}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "n = " << row.n);
        EXPECT_EQ(fast(row.n), row.expected);
        for (const Path& path : fatores::lanes::runnable_paths()) {
            EXPECT_EQ(on_path(path, row.n), row.expected) << "on the " << path.name << " kernel";
        }
    }
}

TEST(DecomposeDifferential, LargeNumbersFactorExactly) {
    expect_factorization_on_every_path(46337 * 46337);   // largest prime square
    expect_factorization_on_every_path(46327 * 46337);   // two primes near the root
    expect_factorization_on_every_path(2 * 1073741789);  // half of it prime
    expect_factorization_on_every_path(3 * 715827881);   // a third of it prime
    std::mt19937 random(271828);
    std::uniform_int_distribution<std::int32_t> near_largest(largest - (1 << 20), largest);
    for (int k = 0; k < 2; ++k) expect_factorization_on_every_path(near_largest(random));
}

// A kernel that counts the candidates it steps past, so a report can tell how
// far the run had got when it was made.
std::int64_t stepped_candidates = 0;

std::int64_t counting_step(fatores::lanes::Block& block, std::int64_t steps) {
    const std::int64_t done = fatores::lanes::step_blocks_portable(block, steps);
    stepped_candidates += done * fatores::lanes::portable_lanes;
    return done;
}

const Path counting_path{"counting portable", fatores::lanes::portable_lanes, counting_step};

struct Report {
    std::int32_t factor;
    std::int64_t stepped_before;
};

std::vector<Report> run_counting(std::int32_t n) {
    stepped_candidates = 0;
    std::vector<Report> reports;
    fatores::lanes::decompose_on(counting_path, n, [&](std::int32_t f) { reports.push_back({f, stepped_candidates}); });
    return reports;
}

// n = 2 * 1073741789: the 2 is reported before any candidate is stepped, the
// large prime once the run has stepped up to it and not beyond, and the run
// then goes on to n. (Stepping starts at the end of the division zone, near
// sqrt(16 * 1073741789) = 131072 with the 16 lanes of the portable kernel.)
TEST(DecomposeDifferential, ReportsComeWhileTheSearchRuns) {
    const std::int32_t p = 1073741789;
    const std::vector<Report> reports = run_counting(2 * p);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].factor, 2);
    EXPECT_EQ(reports[0].stepped_before, 0);
    EXPECT_EQ(reports[1].factor, p);
    EXPECT_GT(reports[1].stepped_before, p - 200000);
    EXPECT_LE(reports[1].stepped_before, p);
    EXPECT_GT(stepped_candidates, 2 * std::int64_t{p} - 200000);
}

// Once resto is 1 every candidate up to n is still stepped: 2^30 steps about
// half as many as 2^31 - 1, not a handful. (For 2^31 - 1 the division zone
// ends near sqrt(16 * 2^31) = 185364, or below with fewer lanes.)
TEST(DecomposeDifferential, RunGoesOnToNAfterCofactorReachesOne) {
    const std::vector<Report> reports = run_counting(1073741824);
    ASSERT_EQ(reports.size(), 30u);
    EXPECT_EQ(reports.back().stepped_before, 0);
    const std::int64_t for_power_of_two = stepped_candidates;
    EXPECT_GT(for_power_of_two, 1073741824 - 100);
    EXPECT_LE(for_power_of_two, 1073741824);

    run_counting(largest);
    EXPECT_GT(stepped_candidates, largest - 200000);
    EXPECT_LE(stepped_candidates, largest);
}

}  // namespace
