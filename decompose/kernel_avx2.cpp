// The AVX2 kernel: 32-byte vectors. Only this file is compiled for AVX2, and
// decompose runs it only after asking the processor whether it has AVX2.
#if defined(__x86_64__) || defined(__i386__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#endif

#include "step_blocks.h"

namespace fatores::lanes {

std::int64_t step_blocks_avx2(Block& block, std::int64_t steps) {
    static_assert(avx2_lanes == 32);
    return step_blocks<Lanes8, 4, SignTest::movemask_256>(block, steps);
}

}  // namespace fatores::lanes

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
