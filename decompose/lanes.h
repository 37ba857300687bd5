// Lanes of consecutive candidates for the fast zone of decompose, and the
// kernels that step them. Internal to the decomposition, its tests and its
// benchmark.
//
// This header is included by the kernel files that are compiled for wider
// instruction sets, so it must stay free of inline functions that other files
// could also emit (no standard headers beyond <cstdint>): the linker would be
// free to keep a copy built for an instruction set this machine lacks.
#pragma once

#include <cstdint>

namespace fatores::lanes {

// The most lanes any kernel uses; a block is sized for it.
inline constexpr int max_lanes = 32;

// The state of one block of `lanes` consecutive candidates b, b+1, ...,
// b+lanes-1 for the cofactor resto, lane k holding candidate b+k:
//
//   remainder_minus_one[k]  = resto % (b + k) - 1
//   quotient_times_lanes[k] = (resto / (b + k)) * lanes
//
// The remainder is kept less one so that a single sign test finds both a
// remainder of zero (it reads -1) and a remainder that went negative in a
// step and needs its correction (it reads below -1).
struct Block {
    std::int32_t remainder_minus_one[max_lanes];
    std::int32_t quotient_times_lanes[max_lanes];
};

// Steps `block` forward by `lanes` candidates, at most `steps` times:
// remainder_minus_one[k] -= quotient_times_lanes[k] in every lane. Stops right
// after the first step that leaves some lane negative, and returns how many
// steps it took. Lanes are not corrected: the caller does that for the block
// the kernel stopped at.
using StepBlocks = std::int64_t (*)(Block& block, std::int64_t steps);

// Portable kernel: 16-byte vectors of whatever the compiler has for the
// target (SSE2, NEON, ...), 16 lanes. 32-bit x86 without SSE2 has no vector
// registers, and eight plain registers step faster than vectors emulated in
// memory.
#if defined(__i386__) && !defined(__SSE2__)
inline constexpr int portable_lanes = 8;
#else
inline constexpr int portable_lanes = 16;
#endif
std::int64_t step_blocks_portable(Block& block, std::int64_t steps);

#if defined(__i386__)
// SSE2 kernel, 16 lanes, for 32-bit x86: its baseline has no SSE2.
inline constexpr int sse2_lanes = 16;
std::int64_t step_blocks_sse2(Block& block, std::int64_t steps);
#endif

#if defined(__x86_64__) || defined(__i386__)
// AVX2 kernel: 32-byte vectors, 32 lanes.
inline constexpr int avx2_lanes = 32;
std::int64_t step_blocks_avx2(Block& block, std::int64_t steps);
#endif

}  // namespace fatores::lanes
