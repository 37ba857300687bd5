// SPDX-License-Identifier: GPL-3.0-or-later
// Trial division with the remainders of most candidates found without a
// division.
//
// The search is the one of decompose_plain: every candidate i from 2 up to and
// including n, in increasing order, divided out of resto as often as it goes,
// each factor reported the moment it is found. What differs is how each
// candidate's remainder resto % i is found. With L the lane count of the
// kernel in use (from 8 to 128):
//
// 1. Division zone. While i * i < resto * L the remainder is taken with `%`.
//    This zone ends below sqrt(L * n), a tiny part of the run.
// 2. Beyond it the quotient q = resto / i changes slowly: from candidate i to
//    i + L it drops by at most one, since resto/i - resto/(i+L) =
//    resto*L / (i*(i+L)) < resto*L / i^2 <= 1. So resto % (i+L) is
//    resto % i - q*L, plus i+L (and q one less) when that is negative.
//    No division. And q*L <= resto*L / i <= i, so that difference is never
//    below -i: one correction suffices and no lane leaves the 32-bit range.
//    resto only shrinks, so once i * i >= resto * L holds it keeps holding.
// 3. Lanes. L consecutive candidates b..b+L-1 make a block; each lane keeps
//    its remainder (less one) and q*L. A kernel steps every lane from block
//    to block with one vector subtraction, and stops at the first block where
//    some lane went below zero: its remainder either is zero (the lane reads
//    -1) or needs the correction of step 2 (the lane reads less than -1).
// 4. Settling. At such a block the lanes are walked in candidate order. A lane
//    that needs it gets its correction. A lane with remainder zero is a
//    factor: it is reported and divided out as often as it goes; resto has
//    changed, so the rest of the block is tried with `%` and the lanes are set
//    up anew from the new resto. Stepping goes on from there, so reports come
//    in increasing order, while the run goes on.
// 5. Tail. The last candidates up to n, fewer than L, are tried with `%`. The
//    run ends at n and no candidate beyond n is formed.
//
// The cost stays one remainder per candidate, whatever n's factors are: after
// resto has reached 1 every lane still steps (its remainder stays 1 and q is
// 0), so 2^30 takes half as long as a prime near 2^31.
#include "decompose.h"

#include "instruction_sets.h"
#include "kernels.h"
#include "lanes.h"

namespace fatores {
namespace lanes {
namespace {

// The variables of one run of the search.
struct Run {
    std::int32_t resto;
    std::int32_t fator;
    const FactorReport& report;

    // Divides i out of resto as often as it goes, reporting each division.
    void try_candidate(std::int32_t i) {
        while (resto % i == 0) {
            report(i);
            resto /= i;
            ++fator;
        }
    }

    // Tries the candidates first..last with `%`, in order.
    void try_candidates(std::int32_t first, std::int32_t last) {
        for (std::int32_t i = first;; ++i) {
            try_candidate(i);
            if (i == last) break;
        }
    }

    // Sets up the lanes of the block at base from resto (step 3).
    void set_up(Block& block, std::int32_t base, int lanes) const {
        for (int k = 0; k < lanes; ++k) {
            const std::int32_t i = base + k;
            block.remainder_minus_one[k] = resto % i - 1;
            block.quotient_times_lanes[k] = resto / i * lanes;
        }
    }

    // Corrects the lanes of the block at base and tries the first candidate
    // whose remainder is zero and all after it (step 4).
    void settle(Block& block, std::int32_t base, int lanes) {
        for (int k = 0; k < lanes; ++k) {
            const std::int32_t remainder_minus_one = block.remainder_minus_one[k];
            if (remainder_minus_one >= 0) continue;
            const std::int32_t i = base + k;
            if (remainder_minus_one < -1) {
                block.remainder_minus_one[k] = remainder_minus_one + i;
                block.quotient_times_lanes[k] -= lanes;
                continue;
            }
            try_candidates(i, base + (lanes - 1));
            set_up(block, base, lanes);
            return;
        }
    }
};

}  // namespace

std::vector<Kernel> runnable_kernels(const Machine& machine) {
    std::vector<Kernel> kernels;
    for (const Kernel* kernel : built_kernels) {
        if (runs(machine, kernel->instruction_set)) kernels.push_back(*kernel);
    }
    return kernels;
}

std::vector<Kernel> runnable_kernels() { return runnable_kernels(this_machine()); }

std::int32_t decompose_on(const Kernel& kernel, std::int32_t n, const FactorReport& report) {
    Run run{n, 0, report};
    if (n < 2) return run.fator;
    const int lanes = kernel.lanes;

    // Step 1: the division zone.
    std::int32_t i = 2;
    while (static_cast<std::int64_t>(i) * i < static_cast<std::int64_t>(run.resto) * lanes) {
        run.try_candidate(i);
        if (i == n) return run.fator;
        ++i;
    }

    // Steps 2 to 4, from candidate i on, while a whole block fits up to n.
    // The kernel is told how far it may step, so no lane passes n.
    const std::int64_t last_base = static_cast<std::int64_t>(n) - lanes + 1;
    std::int64_t next = i;
    if (i <= last_base) {
        Block block;
        std::int32_t base = i;
        run.try_candidates(base, base + (lanes - 1));
        run.set_up(block, base, lanes);
        while (const std::int64_t steps = (last_base - base) / lanes) {
            base += static_cast<std::int32_t>(kernel.step(block, steps) * lanes);
            run.settle(block, base, lanes);
        }
        next = static_cast<std::int64_t>(base) + lanes;
    }

    // Step 5: the tail.
    if (next <= n) run.try_candidates(static_cast<std::int32_t>(next), n);
    return run.fator;
}

}  // namespace lanes

std::int32_t decompose(std::int32_t n, const FactorReport& report) {
    static const lanes::Kernel widest = lanes::runnable_kernels().back();
    return lanes::decompose_on(widest, n, report);
}

}  // namespace fatores
