// SPDX-License-Identifier: GPL-3.0-or-later
// A primality check of its own for the tests that judge factors: trial
// division up to the square root, independent of the decomposition.
#pragma once

#include <cstdint>

namespace prime_check {

inline bool is_prime(std::int64_t n) {
    if (n < 2) return false;
    for (std::int64_t d = 2; d * d <= n; ++d) {
        if (n % d == 0) return false;
    }
    return true;
}

}  // namespace prime_check
