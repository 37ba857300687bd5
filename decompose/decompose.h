// SPDX-License-Identifier: GPL-3.0-or-later
// Trial-division decomposition of one Number into its prime factors.
#pragma once

#include <cstdint>
#include <functional>

namespace fatores {

// Called once per prime factor, at the moment the search finds it.
using FactorReport = std::function<void(std::int32_t factor)>;

// Decomposes n by trying every candidate i from 2 up to and including n, in
// increasing order, and dividing each out of the cofactor as often as it goes.
// Calls report(i) for every division, so a factor that divides n k times is
// reported k times in a row, and factors come in increasing order. Returns the
// number of factors reported: 1 exactly when n is prime, 0 when n is below 2.
//
// The run always goes on to n itself, even after the cofactor has reached 1:
// its cost is about n remainder operations whatever n's factors are. Each
// remainder is found without a division for most candidates (see
// decompose.cpp), using the widest vectors the machine has.
std::int32_t decompose(std::int32_t n, const FactorReport& report);

// The reference for decompose: the same search written as the plain loop, one
// `%` per candidate. It reports the same factors in the same order and returns
// the same count for every n; the tests and the benchmark compare against it.
std::int32_t decompose_plain(std::int32_t n, const FactorReport& report);

}  // namespace fatores
