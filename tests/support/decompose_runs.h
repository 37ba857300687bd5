// SPDX-License-Identifier: GPL-3.0-or-later
// Runs of the decomposition for its tests: what one run reports and returns,
// and the ways to make it, decompose itself and decompose_on each kernel.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "decompose/decompose.h"
#include "decompose/kernels.h"

namespace decompose_runs {

// The factors one run reported, in order, and the count it returned.
struct Outcome {
    std::vector<std::int32_t> reports;
    std::int32_t count = 0;

    bool operator==(const Outcome&) const = default;
};

inline void PrintTo(const Outcome& outcome, std::ostream* os) {
    *os << "count " << outcome.count << ", reports";
    for (std::int32_t f : outcome.reports) *os << ' ' << f;
}

// The outcome of decompose(n, report) for a decomposition of that shape.
template <typename Decompose>
Outcome run(const Decompose& decompose, std::int32_t n) {
    Outcome outcome;
    outcome.count = decompose(n, [&outcome](std::int32_t f) { outcome.reports.push_back(f); });
    return outcome;
}

inline Outcome on_kernel(const fatores::lanes::Kernel& kernel, std::int32_t n) {
    return run(
        [&kernel](std::int32_t m, const fatores::FactorReport& report) {
            return fatores::lanes::decompose_on(kernel, m, report);
        },
        n);
}

// One way to decompose a number, named for the messages of a failed check.
struct Way {
    std::string name;
    std::function<Outcome(std::int32_t n)> run;
};

// decompose, as the program calls it, then decompose_on each kernel this
// machine can run.
inline std::vector<Way> every_way() {
    std::vector<Way> ways{{"decompose", [](std::int32_t n) { return run(fatores::decompose, n); }}};
    for (const fatores::lanes::Kernel& kernel : fatores::lanes::runnable_kernels()) {
        ways.push_back(
            {std::string("the ") + kernel.name + " kernel", [kernel](std::int32_t n) { return on_kernel(kernel, n); }});
    }
    return ways;
}

}  // namespace decompose_runs
