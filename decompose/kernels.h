// The kernels decompose can run its fast zone with, and the choice among them.
// Internal to the decomposition, its tests and its benchmark.
#pragma once

#include <cstdint>
#include <vector>

#include "decompose.h"
#include "lanes.h"

namespace fatores::lanes {

// The kernels this machine can run, narrowest first. decompose uses the last.
std::vector<Kernel> runnable_kernels();

// decompose with its fast zone run by `kernel`, which must be runnable here.
std::int32_t decompose_on(const Kernel& kernel, std::int32_t n, const FactorReport& report);

}  // namespace fatores::lanes
