// SPDX-License-Identifier: GPL-3.0-or-later
// decompose against decompose_plain, the reference, on every kernel this
// machine can run: the same reports in the same order and the same count.
// Where the plain loop would take seconds (n near 2^31), the reports are
// checked against facts instead: they are primes, in increasing order, and
// their product is n.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "decompose/instruction_sets.h"
#include "decompose_runs.h"
#include "prime_check.h"

namespace {

using decompose_runs::Outcome;
using fatores::lanes::Kernel;
using prime_check::is_prime;

constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();

// decompose and every runnable kernel give `expected` for n.
void expect_every_way_gives(std::int32_t n, const Outcome& expected) {
    SCOPED_TRACE(testing::Message() << "n = " << n);
    for (const decompose_runs::Way& way : decompose_runs::every_way()) {
        EXPECT_EQ(way.run(n), expected) << "through " << way.name;
    }
}

// decompose and every runnable kernel give the plain loop's outcome for n.
void expect_same_as_plain(std::int32_t n) {
    expect_every_way_gives(n, decompose_runs::run(fatores::decompose_plain, n));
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

void expect_factorization_on_every_kernel(std::int32_t n) {
    SCOPED_TRACE(testing::Message() << "n = " << n);
    for (const Kernel& kernel : fatores::lanes::runnable_kernels()) {
        SCOPED_TRACE(kernel.name);
        expect_factorization(decompose_runs::on_kernel(kernel, n), n);
    }
}

// A kernel that runs another and watches it: how many candidates it has
// stepped past, so that a report can tell how far the run had got when it was
// made, and in which lanes it stopped at a remainder of zero, so that a row
// can tell where its factor was found.
struct Watch {
    const Kernel* watched;
    std::int64_t stepped;
    std::vector<int> zero_lanes;
};

Watch watch{nullptr, 0, {}};

std::int64_t watching_step(fatores::lanes::Block& block, std::int64_t steps) {
    const std::int64_t done = watch.watched->step(block, steps);
    watch.stepped += done * watch.watched->lanes;
    for (int k = 0; k < watch.watched->lanes; ++k) {
        if (block.remainder_minus_one[k] == -1) watch.zero_lanes.push_back(k);
    }
    return done;
}

// Starts watching `watched`, which must outlive the watch, and returns the
// kernel that runs it.
Kernel watching(const Kernel& watched) {
    watch = Watch{&watched, 0, {}};
    return {"watching", watched.lanes, watched.instruction_set, watching_step};
}

// Where a kernel of `lanes` lanes starts stepping for n, as decompose lays
// out its run: at the first candidate i with i * i >= resto * lanes, resto
// being n with the candidates below i divided out. Blocks of `lanes`
// candidates follow from there, then a tail of fewer than `lanes` candidates
// up to n.
std::int64_t first_block(std::int32_t n, int lanes) {
    std::int64_t resto = n;
    std::int64_t i = 2;
    for (; i * i < resto * lanes; ++i) {
        while (resto % i == 0) resto /= i;
    }
    return i;
}

struct LaneRow {
    std::string name;
    std::int32_t n;
    // The lanes in which a kernel of that many lanes stops at a remainder of
    // zero while it runs n: where it finds n's largest factor, or nowhere
    // when that is left to the tail.
    std::vector<int> zero_lanes;
};

// The rows that try the block boundaries of a kernel of `lanes` lanes: n = 2p
// with the prime p in the first and in the last lane of its block, and a
// prime whose run ends right after a block and one that ends in a tail of
// lanes - 1 candidates. Each is the first such number from p = 500000 or
// n = 1000000 on.
std::vector<LaneRow> lane_rows(int lanes) {
    const auto factor_in_lane = [lanes](int lane) {
        std::int32_t p = 500000;
        while (!is_prime(p) || (p - first_block(2 * p, lanes)) % lanes != lane) ++p;
        return 2 * p;
    };
    const auto prime_with_tail = [lanes](int tail) {
        std::int32_t n = 1000000;
        while (!is_prime(n) || (n - lanes + 1 - first_block(n, lanes)) % lanes != tail) ++n;
        return n;
    };
    const std::string of = ", " + std::to_string(lanes) + " lanes";
    return {
        {"factor in the first lane" + of, factor_in_lane(0), {0}},
        {"factor in the last lane" + of, factor_in_lane(lanes - 1), {lanes - 1}},
        {"prime, no tail" + of, prime_with_tail(0), {lanes - 1}},
        {"prime, tail of " + std::to_string(lanes - 1) + of, prime_with_tail(lanes - 1), {}},
    };
}

// Steps a block of stand_in_lanes lanes one lane at a time, as StepBlocks
// says: the stand-in for a kernel this machine cannot run, so that the
// layout of blocks that wide is tried here too.
int stand_in_lanes = 0;

std::int64_t step_lane_by_lane(fatores::lanes::Block& block, std::int64_t steps) {
    for (std::int64_t done = 1; done <= steps; ++done) {
        bool negative = false;
        for (int k = 0; k < stand_in_lanes; ++k) {
            block.remainder_minus_one[k] -= block.quotient_times_lanes[k];
            negative = negative || block.remainder_minus_one[k] < 0;
        }
        if (negative) return done;
    }
    return steps;
}

Kernel stand_in_for(const Kernel& kernel) {
    stand_in_lanes = kernel.lanes;
    return {"stand-in", kernel.lanes, fatores::lanes::InstructionSet::baseline, step_lane_by_lane};
}

// Each row is first shown to be what its name says, on the kernel it was made
// for, then compared with the plain loop there and on every runnable kernel.
void expect_lane_rows(const Kernel& kernel) {
    for (const LaneRow& row : lane_rows(kernel.lanes)) {
        SCOPED_TRACE(row.name);
        const Kernel watching_kernel = watching(kernel);
        const Outcome outcome = decompose_runs::on_kernel(watching_kernel, row.n);
        EXPECT_EQ(watch.zero_lanes, row.zero_lanes) << "n = " << row.n << " on the " << kernel.name << " kernel";
        const Outcome plain = decompose_runs::run(fatores::decompose_plain, row.n);
        EXPECT_EQ(outcome, plain) << "n = " << row.n << " on the " << kernel.name << " kernel";
        expect_every_way_gives(row.n, plain);
    }
}

// Every kernel built for this target, so that a kernel of a new width brings
// rows of its own. A kernel this machine cannot run is said skipped, after
// its rows have been run on the stand-in of its width.
class EachBuiltKernel : public testing::TestWithParam<const Kernel*> {};

}  // namespace

// A kernel in GoogleTest's messages: its name, not its address.
namespace fatores::lanes {
void PrintTo(const Kernel* kernel, std::ostream* os) { *os << kernel->name; }
}  // namespace fatores::lanes

namespace {

TEST_P(EachBuiltKernel, LaneBoundariesMatchPlainLoop) {
    const Kernel& kernel = *GetParam();
    if (fatores::lanes::runs(fatores::lanes::this_machine(), kernel.instruction_set)) {
        expect_lane_rows(kernel);
        return;
    }
    expect_lane_rows(stand_in_for(kernel));
    GTEST_SKIP() << "the " << kernel.name << " kernel: this machine cannot run it (its rows ran on a stand-in of "
                 << kernel.lanes << " lanes stepped one by one)";
}

INSTANTIATE_TEST_SUITE_P(DecomposeDifferential, EachBuiltKernel, testing::ValuesIn(fatores::lanes::built_kernels),
                         [](const auto& info) { return std::string(info.param->name); });

// Every small n: all ends of the division zone, every tail length and every
// lane position of small factors, for every lane count.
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
// the lanes. The plain loop's outcome is also written out here, and where
// the processor has no divide instruction (32-bit ARM's baseline) every way
// is compared with that instead: there each of the plain loop's two thousand
// million remainders is a call into the runtime's division routine, minutes
// under an emulator, while every other build runs the plain loop and shows
// it gives this outcome.
TEST(DecomposeDifferential, NearLargestNumberMatchesPlainLoop) {
    const std::int32_t n = largest - 2;
    const Outcome plain_outcome{{5, 19, 22605091}, 3};
#if defined(__arm__) && !defined(__ARM_FEATURE_IDIV)
    expect_every_way_gives(n, plain_outcome);
#else
    const Outcome plain = decompose_runs::run(fatores::decompose_plain, n);
    EXPECT_EQ(plain, plain_outcome);
    expect_every_way_gives(n, plain);
#endif
}

TEST(DecomposeDifferential, LargeNumbersFactorExactly) {
    expect_factorization_on_every_kernel(46337 * 46337);   // largest prime square
    expect_factorization_on_every_kernel(46327 * 46337);   // two primes near the root
    expect_factorization_on_every_kernel(2 * 1073741789);  // half of it prime
    expect_factorization_on_every_kernel(3 * 715827881);   // a third of it prime
    std::mt19937 random(271828);
    std::uniform_int_distribution<std::int32_t> near_largest(largest - (1 << 20), largest);
    for (int k = 0; k < 2; ++k) expect_factorization_on_every_kernel(near_largest(random));
}

struct Report {
    std::int32_t factor;
    std::int64_t stepped_before;
};

// The reports of n's run on the portable kernel, each with how many
// candidates had been stepped past when it was made.
std::vector<Report> run_watching_portable(std::int32_t n) {
    const Kernel kernel = watching(fatores::lanes::portable_kernel);
    std::vector<Report> reports;
    fatores::lanes::decompose_on(kernel, n, [&](std::int32_t f) { reports.push_back({f, watch.stepped}); });
    return reports;
}

// How many candidates a run of n on the portable kernel steps past, at
// most: all from the end of its division zone up to n. At the end fewer than
// two blocks are left to the last block's settling and to the tail.
std::int64_t portable_steps_up_to(std::int32_t n) { return n - first_block(n, fatores::lanes::portable_kernel.lanes); }

// The candidates in `count` blocks of the portable kernel.
std::int64_t portable_blocks(int count) { return std::int64_t{count} * fatores::lanes::portable_kernel.lanes; }

// n = 2 * 1073741789: the 2 is reported before any candidate is stepped, the
// large prime once the run has stepped to the block that holds it and not
// beyond, and the run then goes on to n.
TEST(DecomposeDifferential, ReportsComeWhileTheSearchRuns) {
    const std::int32_t p = 1073741789;
    const std::int64_t first = first_block(2 * p, fatores::lanes::portable_kernel.lanes);
    const std::vector<Report> reports = run_watching_portable(2 * p);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].factor, 2);
    EXPECT_EQ(reports[0].stepped_before, 0);
    EXPECT_EQ(reports[1].factor, p);
    EXPECT_GT(reports[1].stepped_before, p - first - portable_blocks(1));
    EXPECT_LE(reports[1].stepped_before, p - first);
    EXPECT_GT(watch.stepped, portable_steps_up_to(2 * p) - portable_blocks(2));
    EXPECT_LE(watch.stepped, portable_steps_up_to(2 * p));
}

// Once resto is 1 every candidate up to n is still stepped: 2^30 steps about
// half as many as 2^31 - 1, not a handful.
TEST(DecomposeDifferential, RunGoesOnToNAfterCofactorReachesOne) {
    const std::vector<Report> reports = run_watching_portable(1073741824);
    ASSERT_EQ(reports.size(), 30u);
    EXPECT_EQ(reports.back().stepped_before, 0);
    EXPECT_GT(watch.stepped, portable_steps_up_to(1073741824) - portable_blocks(2));
    EXPECT_LE(watch.stepped, portable_steps_up_to(1073741824));

    run_watching_portable(largest);
    EXPECT_GT(watch.stepped, portable_steps_up_to(largest) - portable_blocks(2));
    EXPECT_LE(watch.stepped, portable_steps_up_to(largest));
}

}  // namespace
