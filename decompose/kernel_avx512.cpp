// SPDX-License-Identifier: GPL-3.0-or-later
// The AVX-512 kernel: 64-byte vectors, the sign test into a mask register
// (AVX-512DQ), eight vectors (128 lanes) on x86-64 and six (96 lanes) on
// 32-bit x86. Only this file is compiled for AVX-512 (F, DQ, BW and VL), and
// decompose runs it only where the processor has those and the system saves
// their registers (instruction_sets.cpp).
//
// The vector counts are not yet measured with this kernel: the machine it was
// written on has no AVX-512. There it runs on an emulated processor instead
// (tests/avx512/check.sh), which shows it right, not how fast it is. The
// x86-64 count is the fastest of throwaway kernels measured on a machine
// with AVX-512 (F, DQ, BW, VL), one benchmark run, times the plain loop on
// 2147483647:
//
//   vectors x lanes   x86-64 (32 registers)
//   2 x 16            85.3
//   4 x 16            128.8
//   8 x 16            183.0
//   12 x 16           64.4
//
// The same run had 37.7 for AVX2 at 12 x 8, where kernel_avx2.cpp's table
// has 96.0 with the step loop unrolled whole; so the fall at 12 x 16 may come
// from the unrolling rather than the registers, and is to be measured again.
// 32-bit x86 has eight vector registers, as under AVX2, where six vectors
// were fastest (kernel_avx2.cpp); its count follows that. On a machine with
// AVX-512, `decompose_bench --vector-counts 5` times the candidates: 2 to 14
// x 16, and 32-byte vectors with the sign test in a mask register
// (AVX-512VL, which have 32 registers too), 4 to 16 x 8.
#if defined(__x86_64__) || defined(__i386__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq,avx512bw,avx512vl"))), apply_to = function)
#else
#pragma GCC target("avx512f,avx512dq,avx512bw,avx512vl")
#endif

#include "step_blocks.h"

namespace fatores::lanes {

#if defined(__x86_64__)
constinit const Kernel avx512_kernel = make_kernel<Lanes16, 8, SignTest::mask_512>("avx512", InstructionSet::avx512);
#else
constinit const Kernel avx512_kernel = make_kernel<Lanes16, 6, SignTest::mask_512>("avx512", InstructionSet::avx512);
#endif

}  // namespace fatores::lanes

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
