// SPDX-License-Identifier: GPL-3.0-or-later
// The plain trial-division loop, kept as the reference for decompose.
#include "decompose.h"

namespace fatores {

std::int32_t decompose_plain(std::int32_t n, const FactorReport& report) {
    std::int32_t resto = n;
    std::int32_t fator = 0;
    if (n < 2) return fator;
    // The loop ends right after trying n, so no candidate beyond n is formed,
    // not even for the largest Number.
    for (std::int32_t i = 2;; ++i) {
        while (resto % i == 0) {
            report(i);
            resto /= i;
            ++fator;
        }
        if (i == n) break;
    }
    return fator;
}

}  // namespace fatores
