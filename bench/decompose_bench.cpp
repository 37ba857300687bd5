// Times the plain loop and decompose side by side on the same Numbers and
// prints how many times faster decompose is, for the kernel decompose picks
// and for every other kernel this machine can run.
//
//   decompose_bench [repeats]
//
// Each fast run is repeated (3 times unless told) and the best time kept; the
// plain loop runs once per Number, as it takes seconds. The reports of every
// run are checked against the plain loop's, so a wrong fast run cannot pass
// for a fast one.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "decompose/decompose.h"
#include "decompose/kernels.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::int32_t numbers[] = {2147483647, 2147483646, 1073741824};
    const std::vector<fatores::lanes::Kernel> kernels = fatores::lanes::runnable_kernels();
    std::printf("decompose uses the %s kernel (%d lanes); best of %d fast runs\n\n", kernels.back().name,
                kernels.back().lanes, repeats);
    std::printf("%-12s %-22s %10s %10s\n", "n", "run", "seconds", "ratio");

    bool all_same = true;
    double decompose_seconds[3] = {};
    for (int k = 0; k < 3; ++k) {
        const std::int32_t n = numbers[k];
        const Timed plain = time_once(fatores::decompose_plain, n);
        std::printf("%-12d %-22s %10.3f %10s\n", n, "plain loop", plain.seconds, "1.0");

        const Timed fast = time_best(fatores::decompose, n, repeats);
        decompose_seconds[k] = fast.seconds;
        all_same = all_same && same_run(fast, plain);
        std::printf("%-12d %-22s %10.3f %10.1f%s\n", n, "decompose", fast.seconds, plain.seconds / fast.seconds,
                    same_run(fast, plain) ? "" : "  WRONG REPORTS");

        for (const fatores::lanes::Kernel& kernel : kernels) {
            const auto on_kernel = [&kernel](std::int32_t m, const fatores::FactorReport& report) {
                return fatores::lanes::decompose_on(kernel, m, report);
            };
            const Timed timed = time_best(on_kernel, n, repeats);
            all_same = all_same && same_run(timed, plain);
            char name[32];
            std::snprintf(name, sizeof name, "  %s kernel", kernel.name);
            std::printf("%-12d %-22s %10.3f %10.1f%s\n", n, name, timed.seconds, plain.seconds / timed.seconds,
                        same_run(timed, plain) ? "" : "  WRONG REPORTS");
        }
        std::printf("\n");
    }
    std::printf("decompose time of 1073741824 / time of 2147483647: %.2f (the work is proportional to n)\n",
                decompose_seconds[2] / decompose_seconds[0]);
    return all_same ? EXIT_SUCCESS : EXIT_FAILURE;
}
