// SPDX-License-Identifier: GPL-3.0-or-later
// The decomposition the dialogue fuzz target links instead of
// decompose/decompose.cpp. The program's own tries every candidate up to n, so
// a fuzzed number near 2^31 would cost seconds and starve the fuzzer; this
// one stops at the square root of the cofactor and reports what is left as
// the last prime. It makes the same reports in the same order and returns the
// same count for every n, so the dialogue sees no difference. The program's
// decomposition is checked against known factorizations by its own tests.

#include <cstdint>

#include "decompose/decompose.h"

namespace fatores {

std::int32_t decompose(std::int32_t n, const FactorReport& report) {
    std::int32_t count = 0;
    if (n < 2) return count;
    std::int64_t rest = n;
    for (std::int64_t i = 2; i * i <= rest; ++i) {
        while (rest % i == 0) {
            report(static_cast<std::int32_t>(i));
            rest /= i;
            ++count;
        }
    }
    if (rest > 1) {
        report(static_cast<std::int32_t>(rest));
        ++count;
    }
    return count;
}

}  // namespace fatores
