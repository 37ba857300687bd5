// The SSE2 kernel, 16 lanes, for 32-bit x86, whose baseline lacks SSE2. Only
// this file is compiled for SSE2, and decompose runs it only after asking the
// processor whether it has SSE2. (On x86-64 the portable kernel is the same
// code.)
#if defined(__i386__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse2"))), apply_to = function)
#else
#pragma GCC target("sse2")
#endif

#include "step_blocks.h"

namespace fatores::lanes {

constinit const Kernel sse2_kernel = make_kernel<Lanes4, 4, SignTest::movemask_128>("sse2", InstructionSet::sse2);

}  // namespace fatores::lanes

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
