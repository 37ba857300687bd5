// SPDX-License-Identifier: GPL-3.0-or-later
// The AVX2 kernel: six 32-byte vectors, 48 lanes. Only this file is compiled
// for AVX2, and decompose runs it only where the processor has AVX2 and the
// system saves its registers (instruction_sets.cpp).
//
// The vector count is the fastest of `decompose_bench --vector-counts 5` on
// an AMD EPYC (AVX2, no AVX-512), times the plain loop on 2147483647, one run
// of each target; the same count wins on both:
//
//   vectors x lanes   x86-64 (16 registers)   32-bit x86 (8 registers)
//   2 x 8             47.5 to 73.7            47.4
//   3 x 8             70.8                    64.9
//   4 x 8             93.2                    74.7
//   5 x 8             94.5                    77.7
//   6 x 8             97.1                    79.6
//   7 x 8             95.4                    30.1
//   8 x 8             96.8                    34.4
//   10 x 8            97.0                    33.8
//   12 x 8            96.0                    35.0
//
// Past the registers the quotients are read from memory by the subtraction
// itself, which costs little, until on 32-bit x86 the remainders no longer fit
// either and are spilled and reloaded at every step.
#if defined(__x86_64__) || defined(__i386__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#endif

#include "step_blocks.h"

namespace fatores::lanes {

constinit const Kernel avx2_kernel = make_kernel<Lanes8, 6, SignTest::movemask_256>("avx2", InstructionSet::avx2);

}  // namespace fatores::lanes

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
