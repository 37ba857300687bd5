// The portable kernel: built for the target's baseline, so it runs on every
// machine the program runs on. x86-64 has SSE2 in its baseline; elsewhere the
// compiler maps the 16-byte vectors to what the target has.
#include "step_blocks.h"

namespace fatores::lanes {

std::int64_t step_blocks_portable(Block& block, std::int64_t steps) {
#if defined(__i386__) && !defined(__SSE2__)
    static_assert(portable_lanes == 8);
    return step_blocks<std::uint32_t, 8, SignTest::fold>(block, steps);
#elif defined(__SSE2__)
    static_assert(portable_lanes == 16);
    return step_blocks<Lanes4, 4, SignTest::movemask_128>(block, steps);
#else
    static_assert(portable_lanes == 16);
    return step_blocks<Lanes4, 4, SignTest::fold>(block, steps);
#endif
}

}  // namespace fatores::lanes
