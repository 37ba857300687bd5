// The AVX2 kernel: 32-byte vectors, 32 lanes. Only this file is compiled for
// AVX2, and decompose runs it only after asking the processor whether it has
// AVX2.
#if defined(__x86_64__) || defined(__i386__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#endif

#include "step_blocks.h"

namespace fatores::lanes {

constinit const Kernel avx2_kernel = make_kernel<Lanes8, 4, SignTest::movemask_256>("avx2");

}  // namespace fatores::lanes

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
