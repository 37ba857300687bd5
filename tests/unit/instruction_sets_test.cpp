// SPDX-License-Identifier: GPL-3.0-or-later
// The choice of kernel, as a table: what the processor says (CPUID), what
// the operating system says (XGETBV: the register state it saves), and the
// kernel decompose then uses. A processor with the instructions under a
// system that does not save their registers must not get their kernel, and
// XGETBV, which faults unless CPUID says OSXSAVE, must not be asked then.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decompose/instruction_sets.h"
#include "decompose/kernels.h"

namespace {

using fatores::lanes::CpuidLeaf;
using fatores::lanes::Kernel;

#if defined(__x86_64__) || defined(__i386__)

constexpr std::uint32_t bit(int n) { return std::uint32_t{1} << n; }

// Leaf 1: EDX and ECX.
constexpr std::uint32_t sse2 = bit(26);
constexpr std::uint32_t osxsave = bit(27);
constexpr std::uint32_t avx = bit(28);
// Leaf 7: EBX.
constexpr std::uint32_t avx2 = bit(5);
constexpr std::uint32_t avx512f = bit(16);
constexpr std::uint32_t avx512dq = bit(17);
constexpr std::uint32_t avx512bw = bit(30);
constexpr std::uint32_t avx512vl = bit(31);
constexpr std::uint32_t avx512 = avx512f | avx512dq | avx512bw | avx512vl;
// XCR0.
constexpr std::uint64_t x87_state = 1 << 0;
constexpr std::uint64_t sse_state = 1 << 1;
constexpr std::uint64_t ymm_state = 1 << 2;
constexpr std::uint64_t opmask_state = 1 << 5;
constexpr std::uint64_t zmm_hi256_state = 1 << 6;
constexpr std::uint64_t hi16_zmm_state = 1 << 7;
constexpr std::uint64_t up_to_ymm = x87_state | sse_state | ymm_state;
constexpr std::uint64_t up_to_zmm = up_to_ymm | opmask_state | zmm_hi256_state | hi16_zmm_state;

// Where the baseline lacks SSE2 (32-bit x86) SSE2 brings a kernel of its own.
#if defined(__i386__) && !defined(__SSE2__)
constexpr const char* sse2_kernel = "sse2";
#else
constexpr const char* sse2_kernel = "portable";
#endif

struct Row {
    const char* name;
    // What the processor says.
    std::uint32_t leaf1_edx;
    std::uint32_t leaf1_ecx;
    std::uint32_t leaf7_ebx;
    // What the system says, if asked.
    std::uint64_t saved_state;
    const char* expected_kernel;
};

// A machine that answers as a row says, and fails the test if XGETBV is asked
// where the processor does not say OSXSAVE.
class RowMachine final : public fatores::lanes::Machine {
public:
    explicit RowMachine(const Row& row) : row_(row) {}

    CpuidLeaf cpuid(std::uint32_t leaf) const override {
        if (leaf == 1) return {0, 0, row_.leaf1_ecx, row_.leaf1_edx};
        if (leaf == 7) return {0, row_.leaf7_ebx, 0, 0};
        return {0, 0, 0, 0};
    }

    std::uint64_t saved_state() const override {
        if ((row_.leaf1_ecx & osxsave) == 0) ADD_FAILURE() << "XGETBV asked without OSXSAVE: it would fault";
        return row_.saved_state;
    }

private:
    const Row& row_;
};

// clang-format off
const Row rows[] = {
    {"no CPUID leaves (a 32-bit processor without CPUID)", 0, 0, 0, 0, "portable"},
    {"SSE2 only", sse2, 0, 0, 0, sse2_kernel},
    {"AVX2, its registers saved", sse2, osxsave | avx, avx2, up_to_ymm, "avx2"},
    {"AVX2, only the SSE registers saved", sse2, osxsave | avx, avx2, x87_state | sse_state, sse2_kernel},
    {"AVX2 without OSXSAVE (XGETBV would fault)", sse2, avx, avx2, up_to_ymm, sse2_kernel},
    {"AVX2 without AVX", sse2, osxsave, avx2, up_to_ymm, sse2_kernel},
    {"AVX without AVX2", sse2, osxsave | avx, 0, up_to_ymm, sse2_kernel},
    {"AVX-512, its registers saved", sse2, osxsave | avx, avx2 | avx512, up_to_zmm, "avx512"},
    {"AVX-512, only the YMM registers saved", sse2, osxsave | avx, avx2 | avx512, up_to_ymm, "avx2"},
    {"AVX-512, the mask registers not saved", sse2, osxsave | avx, avx2 | avx512, up_to_zmm & ~opmask_state, "avx2"},
    {"AVX-512, ZMM_Hi256 not saved", sse2, osxsave | avx, avx2 | avx512, up_to_zmm & ~zmm_hi256_state, "avx2"},
    {"AVX-512, Hi16_ZMM not saved", sse2, osxsave | avx, avx2 | avx512, up_to_zmm & ~hi16_zmm_state, "avx2"},
    {"AVX-512, the YMM registers not saved", sse2, osxsave | avx, avx2 | avx512, up_to_zmm & ~ymm_state, sse2_kernel},
    {"AVX-512 without OSXSAVE (XGETBV would fault)", sse2, avx, avx2 | avx512, up_to_zmm, sse2_kernel},
    {"AVX-512F alone (no DQ, BW, VL)", sse2, osxsave | avx, avx2 | avx512f, up_to_zmm, "avx2"},
    {"AVX-512 without DQ", sse2, osxsave | avx, avx2 | (avx512 & ~avx512dq), up_to_zmm, "avx2"},
    {"AVX-512 without BW", sse2, osxsave | avx, avx2 | (avx512 & ~avx512bw), up_to_zmm, "avx2"},
    {"AVX-512 without VL", sse2, osxsave | avx, avx2 | (avx512 & ~avx512vl), up_to_zmm, "avx2"},
    {"AVX-512 without AVX2", sse2, osxsave | avx, avx512, up_to_zmm, sse2_kernel},
};
// clang-format on

TEST(KernelChoice, TableOfProcessorAndSystem) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RowMachine machine(row);
        const std::vector<Kernel> kernels = fatores::lanes::runnable_kernels(machine);
        ASSERT_FALSE(kernels.empty());
        EXPECT_STREQ(kernels.back().name, row.expected_kernel);
    }
}

// On a machine that runs everything, every kernel built is listed, narrowest
// first, so that decompose, which takes the last, takes the widest.
TEST(KernelChoice, AMachineThatRunsEverythingListsEveryKernelNarrowestFirst) {
    const Row everything{"everything", sse2, osxsave | avx, avx2 | avx512, up_to_zmm, "avx512"};
    const std::vector<Kernel> kernels = fatores::lanes::runnable_kernels(RowMachine(everything));
    ASSERT_EQ(kernels.size(), std::size(fatores::lanes::built_kernels));
    EXPECT_STREQ(kernels.front().name, "portable");
    for (std::size_t k = 1; k < kernels.size(); ++k) {
        EXPECT_LT(kernels[k - 1].lanes, kernels[k].lanes) << kernels[k - 1].name << " before " << kernels[k].name;
        EXPECT_LT(kernels[k - 1].instruction_set, kernels[k].instruction_set) << kernels[k].name;
    }
}

// This machine's answers, read against the compiler's own reading of them
// (which also asks XGETBV): the bits above are the ones the processor sets.
TEST(KernelChoice, ThisMachineAsTheCompilerReadsIt) {
    __builtin_cpu_init();
    const bool compiler_avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                                 __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    const struct {
        fatores::lanes::InstructionSet instruction_set;
        bool compiler_says;
    } checks[] = {
        {fatores::lanes::InstructionSet::sse2, __builtin_cpu_supports("sse2") != 0},
        {fatores::lanes::InstructionSet::avx2, __builtin_cpu_supports("avx2") != 0},
        {fatores::lanes::InstructionSet::avx512, compiler_avx512},
    };
    for (const auto& check : checks) {
        EXPECT_EQ(fatores::lanes::runs(fatores::lanes::this_machine(), check.instruction_set), check.compiler_says)
            << "instruction set " << static_cast<int>(check.instruction_set);
    }
}

#else

TEST(KernelChoice, ElsewhereThanX86OnlyThePortableKernel) {
    const std::vector<Kernel> kernels = fatores::lanes::runnable_kernels();
    ASSERT_EQ(kernels.size(), 1u);
    EXPECT_STREQ(kernels.front().name, "portable");
}

#endif

}  // namespace
