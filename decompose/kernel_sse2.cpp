// SPDX-License-Identifier: GPL-3.0-or-later
// The SSE2 kernel, five 16-byte vectors, 20 lanes, for 32-bit x86, whose
// baseline lacks SSE2. Only this file is compiled for SSE2, and decompose runs
// it only where the processor has SSE2. (On x86-64 the portable kernel is the
// same code.)
//
// The vector count is the fastest of `decompose_bench --vector-counts 5` on
// an AMD EPYC, built for i386 and run natively, times the plain loop on
// 2147483647 (two runs agreed to within 0.3); past six vectors the
// remainders no longer fit the eight registers:
//
//   vectors x lanes   2      3      4      5      6      8      10     12
//   times the loop    23.5   30.5   31.6   36.4   35.5   18.7   19.7   20.3
#if defined(__i386__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse2"))), apply_to = function)
#else
#pragma GCC target("sse2")
#endif

#include "step_blocks.h"

namespace fatores::lanes {

constinit const Kernel sse2_kernel = make_kernel<Lanes4, 5, SignTest::movemask_128>("sse2", InstructionSet::sse2);

}  // namespace fatores::lanes

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
