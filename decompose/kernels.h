// The kernels decompose can run its fast zone with, and the choice among them.
// Internal to the decomposition, its tests and its benchmark.
//
// The decomposition is organised as follows.
//   decompose.h          decompose, and decompose_plain, its reference.
//   decompose_plain.cpp  the plain loop, one `%` per candidate.
//   decompose.cpp        the search (its top comment tells it in steps),
//                        runnable_kernels, which makes the choice, and
//                        decompose_on.
//   lanes.h              the block of lanes a kernel steps, Kernel, and the
//                        kernels' declarations.
//   step_blocks.h        the step loop every kernel shares, and make_kernel.
//   kernel_<name>.cpp    one kernel each, compiled for its instruction set.
//   kernels.h            runnable_kernels and decompose_on, for the tests and
//                        the benchmark.
//
// To add a kernel, say for AVX-512:
//   1. Write kernel_avx512.cpp on the model of kernel_avx2.cpp: the target
//      pragma, then avx512_kernel made by make_kernel from a vector type, a
//      vector count and a sign test. What step_blocks.h lacks of these goes
//      there; a kernel wider than max_lanes (lanes.h) stops the build until
//      that is raised.
//   2. Declare avx512_kernel in lanes.h, under the #if of the targets that
//      have that file.
//   3. In runnable_kernels (decompose.cpp), append it after asking the
//      processor for its instruction set, keeping the list narrowest first.
//   4. Add kernel_avx512.cpp to fatores_core in CMakeLists.txt.
//   5. Give it a row, with the same processor test, in the table of the
//      choice test in tests/unit/decompose_differential_test.cpp.
// The other tests and the benchmark take every runnable kernel, and the
// differential test's boundary rows follow each kernel's lane count.
#pragma once

#include <cstdint>
#include <vector>

#include "decompose.h"
#include "lanes.h"

namespace fatores::lanes {

class Machine;

// The kernels this machine can run, narrowest first. decompose uses the last.
std::vector<Kernel> runnable_kernels();

// The built kernels `machine` can run, narrowest first (instruction_sets.h).
std::vector<Kernel> runnable_kernels(const Machine& machine);

// decompose with its fast zone run by `kernel`, which must be runnable here.
std::int32_t decompose_on(const Kernel& kernel, std::int32_t n, const FactorReport& report);

}  // namespace fatores::lanes
