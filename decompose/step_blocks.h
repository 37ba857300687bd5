// SPDX-License-Identifier: GPL-3.0-or-later
// The step loop that every kernel shares, written once with the vector
// extensions of GCC and Clang. Each kernel file makes its kernel with
// make_kernel, which instantiates the loop for the file's vectors under the
// instruction set the file is compiled for; both templates sit in an unnamed
// namespace so no two files ever share a copy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lanes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace fatores::lanes {
namespace {

// How a kernel asks whether any lane of a vector has its sign bit set.
enum class SignTest {
    mask_512,      // into a mask register: AVX-512F and DQ (x86 only)
    mask_256,      // into a mask register: AVX-512DQ and VL (x86 only)
    movemask_256,  // one AVX instruction (x86 only)
    movemask_128,  // one SSE instruction (x86 only)
    fold,          // OR the lanes together: any target
};

// The vectors of 32-bit lanes the kernels use. The lanes are stepped as
// unsigned bit patterns: subtraction and OR give the bits they give on signed
// lanes (no lane leaves the signed range, see decompose.cpp), the sign test
// reads the top bit, and a signed-overflow checker has nothing to check in
// the loop, which therefore keeps its speed in a sanitized build.
using Lanes4 [[gnu::vector_size(16)]] = std::uint32_t;
using Lanes8 [[gnu::vector_size(32)]] = std::uint32_t;
using Lanes16 [[gnu::vector_size(64)]] = std::uint32_t;

// How many 32-bit lanes a Vector holds.
template <typename Vector>
constexpr int lanes_per_vector = sizeof(Vector) / sizeof(std::uint32_t);

// Steps the block as StepBlocks describes, with `vectors` vectors of type
// Vector (Lanes4, Lanes8, Lanes16, or std::uint32_t for one lane each); their
// lanes together are the block's lanes.
//
// Both arrays stay in registers for the whole loop, so each step is one
// subtraction and one OR per vector, and one sign test for the block. They
// are copies of the ones read from the block: a local whose address is taken
// may be kept in memory (AddressSanitizer does so), and the loop must not be.
template <typename Vector, int vectors, SignTest sign_test>
std::int64_t step_blocks(Block& block, std::int64_t steps) {
    constexpr int vector_bytes = sizeof(Vector);
    // A pointer offset's type, so that v * per_vector is one too.
    constexpr std::ptrdiff_t per_vector = lanes_per_vector<Vector>;
    static_assert(per_vector * vectors <= max_lanes);
    // The loops below are unrolled whole up to 16 vectors; beyond, their
    // arrays would be indexed at run time, and so kept in memory.
    static_assert(vectors <= 16);

    // The block's arrays are aligned for their 32-bit lanes only and hold
    // std::int32_t, so each vector is copied in and out with memcpy, which
    // compiles to one unaligned load or store; reading them through a Vector
    // pointer would be an aligned access, which may fault, and a read of
    // std::int32_t objects through another type. The builtin, not std::memcpy,
    // so that <cstring> does not come under the target pragma (see lanes.h).
    Vector read_remainders[vectors];
    Vector read_quotients[vectors];
#pragma GCC unroll 16
    for (int v = 0; v < vectors; ++v) {
        __builtin_memcpy(&read_remainders[v], block.remainder_minus_one + v * per_vector, vector_bytes);
        __builtin_memcpy(&read_quotients[v], block.quotient_times_lanes + v * per_vector, vector_bytes);
    }
    Vector remainder_minus_one[vectors];
    Vector quotient_times_lanes[vectors];
#pragma GCC unroll 16
    for (int v = 0; v < vectors; ++v) {
        remainder_minus_one[v] = read_remainders[v];
        quotient_times_lanes[v] = read_quotients[v];
    }

    std::int64_t done = 0;
    while (done < steps) {
        ++done;
        Vector signs = {};
#pragma GCC unroll 16
        for (int v = 0; v < vectors; ++v) {
            remainder_minus_one[v] -= quotient_times_lanes[v];
            signs |= remainder_minus_one[v];
        }
        bool negative;
#if defined(__x86_64__) || defined(__i386__)
        if constexpr (sign_test == SignTest::mask_512) {
            negative = _mm512_movepi32_mask(reinterpret_cast<__m512i>(signs)) != 0;
        } else if constexpr (sign_test == SignTest::mask_256) {
            negative = _mm256_movepi32_mask(reinterpret_cast<__m256i>(signs)) != 0;
        } else if constexpr (sign_test == SignTest::movemask_256) {
            negative = _mm256_movemask_ps(_mm256_castsi256_ps(reinterpret_cast<__m256i>(signs))) != 0;
        } else if constexpr (sign_test == SignTest::movemask_128) {
            negative = _mm_movemask_ps(_mm_castsi128_ps(reinterpret_cast<__m128i>(signs))) != 0;
        } else
#endif
        {
            std::uint32_t folded = 0;
            if constexpr (per_vector == 1) {
                folded = signs;
            } else {
                for (int k = 0; k < per_vector; ++k) folded |= signs[k];
            }
            negative = (folded >> 31) != 0;
        }
        if (negative) break;
    }

#pragma GCC unroll 16
    for (int v = 0; v < vectors; ++v) {
        read_remainders[v] = remainder_minus_one[v];
        __builtin_memcpy(block.remainder_minus_one + v * per_vector, &read_remainders[v], vector_bytes);
    }
#if defined(__x86_64__) || defined(__i386__)
    // The caller is SSE code. Left with the upper halves of the vector
    // registers in use, each of its SSE instructions waits on them, or pays
    // for a change of state, on Intel's processors. GCC clears them on its
    // own only at -O2 and above, not in a Debug or a MinSizeRel build.
    if constexpr (sizeof(Vector) >= 32) _mm256_zeroupper();
#endif
    return done;
}

// The kernel `name` that steps its block as `vectors` vectors of type Vector
// with step_blocks, compiled for `instruction_set`: its lane count is theirs.
template <typename Vector, int vectors, SignTest sign_test>
constexpr Kernel make_kernel(const char* name, InstructionSet instruction_set) {
    return {name, lanes_per_vector<Vector> * vectors, instruction_set, step_blocks<Vector, vectors, sign_test>};
}

}  // namespace
}  // namespace fatores::lanes
