// SPDX-License-Identifier: GPL-3.0-or-later
// The bits the choice of kernel reads, as Intel's and AMD's manuals give
// them, and the reading of this machine's answers. Compiled for the target's
// baseline: no instruction here may be one it asks about.
#include "instruction_sets.h"

#include <iterator>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace fatores::lanes {
namespace {

constexpr std::uint32_t bit(int n) { return std::uint32_t{1} << n; }

// CPUID leaf 1.
constexpr std::uint32_t edx_sse2 = bit(26);
constexpr std::uint32_t ecx_osxsave = bit(27);  // XGETBV may be used
constexpr std::uint32_t ecx_avx = bit(28);

// CPUID leaf 7, subleaf 0.
constexpr std::uint32_t ebx_avx2 = bit(5);
constexpr std::uint32_t ebx_avx512f = bit(16);
constexpr std::uint32_t ebx_avx512dq = bit(17);
constexpr std::uint32_t ebx_avx512bw = bit(30);
constexpr std::uint32_t ebx_avx512vl = bit(31);

// XCR0: the register state the system saves.
constexpr std::uint64_t sse_state = bit(1);
constexpr std::uint64_t avx_state = bit(2);        // the upper halves of YMM0-15
constexpr std::uint64_t opmask_state = bit(5);     // k0-k7
constexpr std::uint64_t zmm_hi256_state = bit(6);  // the upper halves of ZMM0-15
constexpr std::uint64_t hi16_zmm_state = bit(7);   // ZMM16-31

// What an instruction set needs beyond the one before it in InstructionSet,
// which it takes in: bits of CPUID's answers, and state the system saves.
struct Needs {
    InstructionSet instruction_set;
    std::uint32_t leaf1_edx;
    std::uint32_t leaf1_ecx;
    std::uint32_t leaf7_ebx;
    std::uint64_t saved_state;
};

constexpr Needs needs[] = {
    {InstructionSet::baseline, 0, 0, 0, 0},
    {InstructionSet::sse2, edx_sse2, 0, 0, 0},
    {InstructionSet::avx2, 0, ecx_avx, ebx_avx2, sse_state | avx_state},
    {InstructionSet::avx512, 0, 0, ebx_avx512f | ebx_avx512dq | ebx_avx512bw | ebx_avx512vl,
     opmask_state | zmm_hi256_state | hi16_zmm_state},
};

constexpr bool in_order() {
    for (int k = 0; k < static_cast<int>(std::size(needs)); ++k) {
        if (needs[k].instruction_set != static_cast<InstructionSet>(k)) return false;
    }
    return true;
}
static_assert(in_order(), "one row of needs for each instruction set, in their order");

bool all(std::uint64_t word, std::uint64_t bits) { return (word & bits) == bits; }

#if defined(__x86_64__) || defined(__i386__)
class ThisMachine final : public Machine {
public:
    CpuidLeaf cpuid(std::uint32_t leaf) const override {
        // Zeros where the leaf is beyond the processor's last, or where a
        // 32-bit processor has no CPUID.
        CpuidLeaf answer{0, 0, 0, 0};
        if (__get_cpuid_count(leaf, 0, &answer.eax, &answer.ebx, &answer.ecx, &answer.edx) == 0) {
            return {0, 0, 0, 0};
        }
        return answer;
    }

    std::uint64_t saved_state() const override {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        // The instruction itself, not the intrinsic, which needs the file
        // compiled for XSAVE.
        __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        return (std::uint64_t{high} << 32) | low;
    }
};
#else
class ThisMachine final : public Machine {
public:
    CpuidLeaf cpuid(std::uint32_t) const override { return {0, 0, 0, 0}; }
    std::uint64_t saved_state() const override { return 0; }
};
#endif

}  // namespace

const Machine& this_machine() {
    static const ThisMachine machine;
    return machine;
}

bool runs(const Machine& machine, InstructionSet instruction_set) {
    const CpuidLeaf leaf1 = machine.cpuid(1);
    const CpuidLeaf leaf7 = machine.cpuid(7);
    // XGETBV faults unless the processor says OSXSAVE: the system then saves
    // no state this program can learn of.
    bool state_asked = false;
    std::uint64_t saved_state = 0;
    for (const Needs& row : needs) {
        if (!all(leaf1.edx, row.leaf1_edx) || !all(leaf1.ecx, row.leaf1_ecx) || !all(leaf7.ebx, row.leaf7_ebx)) {
            return false;
        }
        if (row.saved_state != 0 && !state_asked) {
            state_asked = true;
            if (all(leaf1.ecx, ecx_osxsave)) saved_state = machine.saved_state();
        }
        if (!all(saved_state, row.saved_state)) return false;
        if (row.instruction_set == instruction_set) return true;
    }
    return false;
}

}  // namespace fatores::lanes
