// SPDX-License-Identifier: GPL-3.0-or-later
// The AVX-512 kernel's candidate vector counts: 64-byte vectors, and 32-byte
// ones (AVX-512VL), both with the sign test in a mask register. x86-64 has
// 32 vector registers under AVX-512, 32-bit x86 8; each vector needs two
// (remainders and quotients).
#if defined(__x86_64__) || defined(__i386__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq,avx512bw,avx512vl"))), apply_to = function)
#else
#pragma GCC target("avx512f,avx512dq,avx512bw,avx512vl")
#endif

#include "candidate_kernels.h"
#include "decompose/step_blocks.h"

namespace fatores::bench {
namespace {

using lanes::InstructionSet;
using lanes::Lanes16;
using lanes::Lanes8;
using lanes::make_kernel;
using lanes::SignTest;

constexpr InstructionSet avx512 = InstructionSet::avx512;

constinit const lanes::Kernel kernels[] = {
    make_kernel<Lanes16, 2, SignTest::mask_512>("avx512 2 x 16", avx512),
    make_kernel<Lanes16, 3, SignTest::mask_512>("avx512 3 x 16", avx512),
    make_kernel<Lanes16, 4, SignTest::mask_512>("avx512 4 x 16", avx512),
    make_kernel<Lanes16, 5, SignTest::mask_512>("avx512 5 x 16", avx512),
    make_kernel<Lanes16, 6, SignTest::mask_512>("avx512 6 x 16", avx512),
    make_kernel<Lanes16, 7, SignTest::mask_512>("avx512 7 x 16", avx512),
    make_kernel<Lanes16, 8, SignTest::mask_512>("avx512 8 x 16", avx512),
    make_kernel<Lanes16, 10, SignTest::mask_512>("avx512 10 x 16", avx512),
    make_kernel<Lanes16, 12, SignTest::mask_512>("avx512 12 x 16", avx512),
    make_kernel<Lanes16, 14, SignTest::mask_512>("avx512 14 x 16", avx512),
    make_kernel<Lanes8, 4, SignTest::mask_256>("avx512vl 4 x 8", avx512),
    make_kernel<Lanes8, 6, SignTest::mask_256>("avx512vl 6 x 8", avx512),
    make_kernel<Lanes8, 8, SignTest::mask_256>("avx512vl 8 x 8", avx512),
    make_kernel<Lanes8, 12, SignTest::mask_256>("avx512vl 12 x 8", avx512),
    make_kernel<Lanes8, 14, SignTest::mask_256>("avx512vl 14 x 8", avx512),
    make_kernel<Lanes8, 16, SignTest::mask_256>("avx512vl 16 x 8", avx512),
};

}  // namespace

constinit const Candidates avx512_candidates{kernels, sizeof kernels / sizeof kernels[0]};

}  // namespace fatores::bench

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
