// SPDX-License-Identifier: GPL-3.0-or-later
// The AVX2 kernel's candidate vector counts. 32-bit x86 has 8 vector
// registers, x86-64 16; each vector needs two (remainders and quotients).
#if defined(__x86_64__) || defined(__i386__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#endif

#include "candidate_kernels.h"
#include "decompose/step_blocks.h"

namespace fatores::bench {
namespace {

using lanes::InstructionSet;
using lanes::Lanes8;
using lanes::make_kernel;
using lanes::SignTest;

// Builds the AVX2 table that the benchmark walks, one entry per vector count, with eight-lane
// vectors and the movemask sign test throughout. The target setting at the top has to come before
// the includes, so that the templates the header defines are compiled for AVX2 too.
constexpr InstructionSet avx2 = InstructionSet::avx2;

// Constant initialization means no code built for AVX2 runs at startup, before the benchmark has
// asked whether this machine can run it. At two registers a vector, 8 vectors fill x86-64's 16; 10
// and 12 would want 20 and 24.
constinit const lanes::Kernel kernels[] = {
    make_kernel<Lanes8, 2, SignTest::movemask_256>("avx2 2 x 8", avx2),
    make_kernel<Lanes8, 3, SignTest::movemask_256>("avx2 3 x 8", avx2),
    make_kernel<Lanes8, 4, SignTest::movemask_256>("avx2 4 x 8", avx2),
    make_kernel<Lanes8, 5, SignTest::movemask_256>("avx2 5 x 8", avx2),
    make_kernel<Lanes8, 6, SignTest::movemask_256>("avx2 6 x 8", avx2),
    make_kernel<Lanes8, 7, SignTest::movemask_256>("avx2 7 x 8", avx2),
    make_kernel<Lanes8, 8, SignTest::movemask_256>("avx2 8 x 8", avx2),
    make_kernel<Lanes8, 10, SignTest::movemask_256>("avx2 10 x 8", avx2),
    make_kernel<Lanes8, 12, SignTest::movemask_256>("avx2 12 x 8", avx2),
};

}  // namespace

// External linkage comes from the header's extern declaration; a namespace-scope const would
// otherwise be local here.
constinit const Candidates avx2_candidates{kernels, sizeof kernels / sizeof kernels[0]};

}  // namespace fatores::bench

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
