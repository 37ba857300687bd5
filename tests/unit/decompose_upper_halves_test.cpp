// SPDX-License-Identifier: GPL-3.0-or-later
// A kernel returns with the upper halves of the vector registers cleared.
// Its caller is SSE code, whose every instruction, on Intel's processors,
// waits on upper halves left in use, or pays for a change of state; the
// compiler clears them on its own only when it optimises for speed, so a
// Debug or a MinSizeRel build shows the fault. The processor says which of
// its register state is in use (XINUSE) where XGETBV reads it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "decompose/instruction_sets.h"
#include "decompose/lanes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

namespace {

using fatores::lanes::Block;
using fatores::lanes::InstructionSet;
using fatores::lanes::Kernel;

// XINUSE: the upper halves of YMM0-15 and of ZMM0-15. ZMM16-31, which SSE
// code cannot reach, are left as they are by VZEROUPPER too.
constexpr std::uint64_t upper_halves = (1 << 2) | (1 << 6);

// Whether XGETBV reads XINUSE: CPUID leaf 13, subleaf 1, EAX bit 2, and
// XGETBV itself allowed (OSXSAVE).
bool xinuse_readable() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & (1u << 27)) == 0) return false;
    return __get_cpuid_count(13, 1, &eax, &ebx, &ecx, &edx) != 0 && (eax & (1u << 2)) != 0;
}

std::uint64_t xinuse() {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return (std::uint64_t{high} << 32) | low;
}

// Each built kernel, by its place in built_kernels.
class EachRunnableKernel : public testing::TestWithParam<std::size_t> {};

TEST_P(EachRunnableKernel, ClearsTheUpperHalvesBeforeItReturns) {
    const Kernel& kernel = *fatores::lanes::built_kernels[GetParam()];
    const fatores::lanes::Machine& machine = fatores::lanes::this_machine();
    if (!fatores::lanes::runs(machine, kernel.instruction_set)) GTEST_SKIP() << "this machine cannot run it";
    if (!xinuse_readable()) GTEST_SKIP() << "this processor does not say which register state is in use";

    // Ten steps that leave no lane negative.
    Block block{};
    for (int k = 0; k < kernel.lanes; ++k) {
        block.remainder_minus_one[k] = 100;
        block.quotient_times_lanes[k] = 1;
    }
    // Cleared before, so that what is in use after is the kernel's doing.
    if (fatores::lanes::runs(machine, InstructionSet::avx2)) __asm__ volatile("vzeroupper");
    const std::int64_t steps = kernel.step(block, 10);
    const std::uint64_t in_use = xinuse();

    EXPECT_EQ(steps, 10);
    EXPECT_EQ(in_use & upper_halves, 0u) << "XINUSE " << std::hex << in_use;
}

INSTANTIATE_TEST_SUITE_P(DecomposeKernels, EachRunnableKernel,
                         testing::Range(std::size_t{0}, std::size(fatores::lanes::built_kernels)),
                         [](const auto& info) { return std::string(fatores::lanes::built_kernels[info.param]->name); });

}  // namespace

#endif
