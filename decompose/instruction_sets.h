// SPDX-License-Identifier: GPL-3.0-or-later
// Which instruction sets this machine runs: the processor must have the
// instructions, and, for those with registers of their own, the operating
// system must save those registers when it switches threads. Internal to the
// decomposition and its tests.
#pragma once

#include <cstdint>

#include "lanes.h"

namespace fatores::lanes {

// The four registers of one CPUID answer.
struct CpuidLeaf {
    std::uint32_t eax;
    std::uint32_t ebx;
    std::uint32_t ecx;
    std::uint32_t edx;
};

// What the choice asks of the machine, so that the tests can answer for a
// machine they do not run on.
class Machine {
public:
    virtual ~Machine() = default;
    // The processor's answer to CPUID for leaf 1 or leaf 7 (subleaf 0); all
    // zero where it has no such leaf, or no CPUID at all.
    virtual CpuidLeaf cpuid(std::uint32_t leaf) const = 0;
    // The system's answer to XGETBV for XCR0: the register state it saves.
    // The instruction faults unless CPUID's leaf 1 says OSXSAVE, so it is
    // asked only after that.
    virtual std::uint64_t saved_state() const = 0;
};

// The machine this program runs on. Elsewhere than on x86 it answers zeros,
// and only the baseline is runnable.
const Machine& this_machine();

// Whether `machine` runs code compiled for `instruction_set`.
bool runs(const Machine& machine, InstructionSet instruction_set);

}  // namespace fatores::lanes
