// SPDX-License-Identifier: GPL-3.0-or-later
// Times the plain loop and decompose side by side on the same Numbers and
// prints how many times faster decompose is, for the kernel decompose picks
// and for every other kernel built for this target; a kernel this machine
// cannot run is named and said skipped.
//
//   decompose_bench [repeats]
//   decompose_bench --vector-counts [repeats]
//
// The second form times, on 2147483647 alone, the candidate vector counts of
// the x86 kernels (see candidate_kernels.h), to choose the counts the
// kernels' files use.
//
// Each fast run is repeated (3 times unless told) and the best time kept; the
// plain loop runs once per Number, as it takes seconds. The reports of every
// run are checked against the plain loop's, so a wrong fast run cannot pass
// for a fast one.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "candidate_kernels.h"
#include "decompose/decompose.h"
#include "decompose/instruction_sets.h"
#include "decompose/kernels.h"

namespace {

using fatores::lanes::Kernel;

struct Timed {
    double seconds;
    std::vector<std::int32_t> reports;
    std::int32_t count;
};

template <typename Decompose>
Timed time_once(Decompose decompose, std::int32_t n) {
    Timed timed{0.0, {}, 0};
    const fatores::FactorReport report = [&](std::int32_t factor) { timed.reports.push_back(factor); };
    const auto start = std::chrono::steady_clock::now();
    timed.count = decompose(n, report);
    const auto stop = std::chrono::steady_clock::now();
    timed.seconds = std::chrono::duration<double>(stop - start).count();
    return timed;
}

template <typename Decompose>
Timed time_best(Decompose decompose, std::int32_t n, int repeats) {
    Timed best = time_once(decompose, n);
    for (int r = 1; r < repeats; ++r) {
        Timed timed = time_once(decompose, n);
        if (timed.seconds < best.seconds) best = timed;
    }
    return best;
}

bool same_run(const Timed& a, const Timed& b) { return a.count == b.count && a.reports == b.reports; }

// Prints one row of the table against the plain loop's run; false when the
// run's reports were wrong.
bool print_row(std::int32_t n, const char* name, const Timed& timed, const Timed& plain) {
    const bool same = same_run(timed, plain);
    std::printf("%-12d %-24s %10.3f %10.1f%s\n", n, name, timed.seconds, plain.seconds / timed.seconds,
                same ? "" : "  WRONG REPORTS");
    return same;
}

// Times `kernel` on n and prints its row, or says it skipped a kernel this
// machine cannot run; false when the run's reports were wrong.
bool time_kernel(const Kernel& kernel, std::int32_t n, int repeats, const Timed& plain) {
    char name[48];
    std::snprintf(name, sizeof name, "  %s kernel", kernel.name);
    if (!fatores::lanes::runs(fatores::lanes::this_machine(), kernel.instruction_set)) {
        std::printf("%-12d %-24s %10s %10s  skipped: this machine cannot run it\n", n, name, "-", "-");
        return true;
    }
    const auto on_kernel = [&kernel](std::int32_t m, const fatores::FactorReport& report) {
        return fatores::lanes::decompose_on(kernel, m, report);
    };
    return print_row(n, name, time_best(on_kernel, n, repeats), plain);
}

void print_heading(int repeats) {
    const std::vector<Kernel> kernels = fatores::lanes::runnable_kernels();
    std::printf("decompose uses the %s kernel (%d lanes); best of %d fast runs\n\n", kernels.back().name,
                kernels.back().lanes, repeats);
    std::printf("%-12s %-24s %10s %10s\n", "n", "run", "seconds", "ratio");
}

bool time_every_kernel(int repeats) {
    const std::int32_t numbers[] = {2147483647, 2147483646, 1073741824};
    print_heading(repeats);
    bool all_same = true;
    double decompose_seconds[3] = {};
    for (int k = 0; k < 3; ++k) {
        const std::int32_t n = numbers[k];
        const Timed plain = time_once(fatores::decompose_plain, n);
        std::printf("%-12d %-24s %10.3f %10s\n", n, "plain loop", plain.seconds, "1.0");
        const Timed fast = time_best(fatores::decompose, n, repeats);
        decompose_seconds[k] = fast.seconds;
        all_same = print_row(n, "decompose", fast, plain) && all_same;
        for (const Kernel* kernel : fatores::lanes::built_kernels) {
            all_same = time_kernel(*kernel, n, repeats, plain) && all_same;
        }
        std::printf("\n");
    }
    std::printf("decompose time of 1073741824 / time of 2147483647: %.2f (the work is proportional to n)\n",
                decompose_seconds[2] / decompose_seconds[0]);
    return all_same;
}

bool time_vector_counts(int repeats) {
    const std::int32_t n = 2147483647;
    print_heading(repeats);
    const Timed plain = time_once(fatores::decompose_plain, n);
    std::printf("%-12d %-24s %10.3f %10s\n", n, "plain loop", plain.seconds, "1.0");
    bool all_same = true;
#if defined(__x86_64__) || defined(__i386__)
    for (const fatores::bench::Candidates* candidates :
         {&fatores::bench::sse2_candidates, &fatores::bench::avx2_candidates, &fatores::bench::avx512_candidates}) {
        for (int k = 0; k < candidates->count; ++k) {
            all_same = time_kernel(candidates->kernels[k], n, repeats, plain) && all_same;
        }
    }
#else
    std::printf("no candidates: this target's only kernel is the portable one\n");
#endif
    return all_same;
}

}  // namespace

int main(int argc, char** argv) {
    const bool vector_counts = argc > 1 && std::strcmp(argv[1], "--vector-counts") == 0;
    const int repeats_at = vector_counts ? 2 : 1;
    const int repeats = argc > repeats_at ? std::atoi(argv[repeats_at]) : 3;
    const bool all_same = vector_counts ? time_vector_counts(repeats) : time_every_kernel(repeats);
    return all_same ? EXIT_SUCCESS : EXIT_FAILURE;
}
