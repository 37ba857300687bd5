// SPDX-License-Identifier: GPL-3.0-or-later
// Kernels of other vector counts than the ones decompose uses, for the
// benchmark to time beside them: a kernel's vector count is chosen by
// measurement (decompose_bench --vector-counts), and these are what it is
// chosen among. Each file holds the candidates of one instruction set,
// compiled for it as the kernels' own files are (decompose/lanes.h).
#pragma once

#include "decompose/lanes.h"

namespace fatores::bench {

struct Candidates {
    const lanes::Kernel* kernels;
    int count;
};

#if defined(__x86_64__) || defined(__i386__)
// 16-byte vectors: the portable kernel on x86-64, the SSE2 kernel on 32-bit x86.
extern const Candidates sse2_candidates;
extern const Candidates avx2_candidates;
// 64-byte vectors, and 32-byte ones with the sign test in a mask register.
extern const Candidates avx512_candidates;
#endif

}  // namespace fatores::bench
