// SPDX-License-Identifier: GPL-3.0-or-later
// The SSE2 candidate vector counts: the portable kernel's on x86-64, whose
// baseline has SSE2, and the SSE2 kernel's on 32-bit x86. 32-bit x86 has 8 vector
// registers, x86-64 16; each vector needs two (remainders and quotients).
#if defined(__x86_64__) || defined(__i386__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse2"))), apply_to = function)
#else
#pragma GCC target("sse2")
#endif

#include "candidate_kernels.h"
#include "decompose/step_blocks.h"

namespace fatores::bench {
namespace {

using lanes::InstructionSet;
using lanes::Lanes4;
using lanes::make_kernel;
using lanes::SignTest;

constexpr InstructionSet sse2 = InstructionSet::sse2;

constinit const lanes::Kernel kernels[] = {
    make_kernel<Lanes4, 2, SignTest::movemask_128>("sse2 2 x 4", sse2),
    make_kernel<Lanes4, 3, SignTest::movemask_128>("sse2 3 x 4", sse2),
    make_kernel<Lanes4, 4, SignTest::movemask_128>("sse2 4 x 4", sse2),
    make_kernel<Lanes4, 5, SignTest::movemask_128>("sse2 5 x 4", sse2),
    make_kernel<Lanes4, 6, SignTest::movemask_128>("sse2 6 x 4", sse2),
    make_kernel<Lanes4, 8, SignTest::movemask_128>("sse2 8 x 4", sse2),
    make_kernel<Lanes4, 10, SignTest::movemask_128>("sse2 10 x 4", sse2),
    make_kernel<Lanes4, 12, SignTest::movemask_128>("sse2 12 x 4", sse2),
};

}  // namespace

constinit const Candidates sse2_candidates{kernels, sizeof kernels / sizeof kernels[0]};

}  // namespace fatores::bench

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
