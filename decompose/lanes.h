// SPDX-License-Identifier: GPL-3.0-or-later
// Lanes of consecutive candidates for the fast zone of decompose, and the
// kernels that step them. Internal to the decomposition, its tests and its
// benchmark.
//
// A kernel file includes this header and step_blocks.h after the pragma that
// compiles the rest of the file for its instruction set (AVX2, say), so what
// they define is compiled for it too. Nothing there may emit a function that
// other files can emit as well (an inline function, a template instantiated
// outside an unnamed namespace): the linker keeps one copy of such a function
// for the whole program, and may keep the one built for an instruction set
// this machine lacks. So these headers hold types, constants and
// declarations; what has code (the step loop, make_kernel) sits in an unnamed
// namespace; and the kernels call nothing from the system's headers but
// intrinsics, which are always inlined and never emitted. <cstdint>,
// <cstddef> and <immintrin.h> are included for their types and intrinsics
// only: an inline function of theirs that nothing calls is not emitted.
#pragma once

#include <cstdint>

namespace fatores::lanes {

// The most lanes any kernel uses, the benchmark's candidates too (see
// bench/candidate_kernels.h); a block is sized for it.
inline constexpr int max_lanes = 256;

// The state of one block of `lanes` consecutive candidates b, b+1, ...,
// b+lanes-1 for the cofactor resto, lane k holding candidate b+k:
//
//   remainder_minus_one[k]  = resto % (b + k) - 1
//   quotient_times_lanes[k] = (resto / (b + k)) * lanes
//
// The remainder is kept less one so that a single sign test finds both a
// remainder of zero (it reads -1) and a remainder that went negative in a
// step and needs its correction (it reads below -1).
struct Block {
    std::int32_t remainder_minus_one[max_lanes];
    std::int32_t quotient_times_lanes[max_lanes];
};

// Steps `block` forward by `lanes` candidates, at most `steps` times:
// remainder_minus_one[k] -= quotient_times_lanes[k] in every lane. Stops right
// after the first step that leaves some lane negative, and returns how many
// steps it took. Lanes are not corrected: the caller does that for the block
// the kernel stopped at.
using StepBlocks = std::int64_t (*)(Block& block, std::int64_t steps);

// The instruction sets a kernel may be compiled for, narrowest first. Each
// takes in the ones before it (AVX-512 here means F, DQ, BW and VL); which
// of them this machine runs is found in instruction_sets.cpp.
enum class InstructionSet {
    baseline,  // the target's own: every machine the program runs on
    sse2,
    avx2,
    avx512,
};

// One kernel: its name, the lane count it steps, the instruction set its
// file is compiled for, and its step function.
struct Kernel {
    const char* name;
    int lanes;
    InstructionSet instruction_set;
    StepBlocks step;
};

// The kernels, each defined in its own file, kernel_<name>.cpp, where its
// lane count follows from the vectors it steps.

// Built for the target's baseline, so it runs on every machine the program
// runs on.
extern const Kernel portable_kernel;

#if defined(__i386__)
// For 32-bit x86, whose baseline has no SSE2.
extern const Kernel sse2_kernel;
#endif

#if defined(__x86_64__) || defined(__i386__)
extern const Kernel avx2_kernel;
extern const Kernel avx512_kernel;
#endif

// Every kernel built for this target, narrowest first; the choice
// (runnable_kernels, kernels.h) keeps those this machine can run.
inline constexpr const Kernel* built_kernels[] = {
    &portable_kernel,
#if defined(__i386__) && !defined(__SSE2__)
    &sse2_kernel,
#endif
#if defined(__x86_64__) || defined(__i386__)
    &avx2_kernel,
    &avx512_kernel,
#endif
};

}  // namespace fatores::lanes
