// SPDX-License-Identifier: GPL-3.0-or-later
// The portable kernel: built for the target's baseline, so it runs on every
// machine the program runs on. x86-64 has SSE2 in its baseline; elsewhere the
// compiler maps the 16-byte vectors to what the target has (NEON, ...).
//
// With SSE2 the vector count is the fastest of `decompose_bench
// --vector-counts 5` on an AMD EPYC, x86-64, times the plain loop on
// 2147483647 (two runs agreed to within 0.2):
//
//   vectors x lanes   2      3      4      5      6      8      10     12
//   times the loop    23.9   35.6   38.0   47.4   47.3   47.2   49.3   47.1
//
// Elsewhere it is not measured (an emulator's time says nothing of a
// processor's) and stays at four vectors.
#include "step_blocks.h"

namespace fatores::lanes {

#if defined(__i386__) && !defined(__SSE2__)
// 32-bit x86 without SSE2 has no vector registers, and eight plain registers
// step faster than vectors emulated in memory: 8 lanes.
constinit const Kernel portable_kernel =
    make_kernel<std::uint32_t, 8, SignTest::fold>("portable", InstructionSet::baseline);
#elif defined(__SSE2__)
constinit const Kernel portable_kernel =
    make_kernel<Lanes4, 10, SignTest::movemask_128>("portable", InstructionSet::baseline);
#else
constinit const Kernel portable_kernel = make_kernel<Lanes4, 4, SignTest::fold>("portable", InstructionSet::baseline);
#endif

}  // namespace fatores::lanes
