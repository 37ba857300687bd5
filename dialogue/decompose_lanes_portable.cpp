// The portable kernel: built for the target's baseline, so it runs on every
// machine the program runs on. x86-64 has SSE2 in its baseline; elsewhere the
// compiler maps the 16-byte vectors to what the target has.
#include "decompose_lanes_kernel.h"

namespace fatores::lanes {

std::int64_t step_blocks_portable(Block& block, std::int64_t steps) {
    static_assert(portable_lanes == 16);
#if defined(__SSE2__)
    return step_blocks<Int32x4, 4, SignTest::movemask_128>(block, steps);
#else
    return step_blocks<Int32x4, 4, SignTest::fold>(block, steps);
#endif
}

}  // namespace fatores::lanes
