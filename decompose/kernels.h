// SPDX-License-Identifier: GPL-3.0-or-later
// The kernels decompose can run its fast zone with, and the choice among them.
// Internal to the decomposition, its tests and its benchmark.
//
// The decomposition is organised as follows.
//   decompose.h          decompose, and decompose_plain, its reference.
//   decompose_plain.cpp  the plain loop, one `%` per candidate.
//   decompose.cpp        the search (its top comment tells it in steps),
//                        runnable_kernels, and decompose_on.
//   lanes.h              the block of lanes a kernel steps, Kernel, the
//                        instruction sets, and the kernels' declarations and
//                        their table, built_kernels.
//   step_blocks.h        the step loop every kernel shares, and make_kernel.
//   kernel_<name>.cpp    one kernel each, compiled for its instruction set.
//   instruction_sets.h   which instruction sets a machine runs, from CPUID
//                        and XGETBV; the tests answer for other machines.
//   kernels.h            runnable_kernels and decompose_on, for the tests and
//                        the benchmark.
//
// To add a kernel:
//   1. Write kernel_<name>.cpp on the model of kernel_avx512.cpp: the target
//      pragma, then the kernel made by make_kernel from a vector type, a
//      vector count, a sign test and its instruction set. What step_blocks.h
//      lacks of these goes there; a kernel wider than max_lanes (lanes.h)
//      stops the build until that is raised. Choose the vector count with
//      decompose_bench --vector-counts, after giving the candidates in
//      bench/candidate_kernels_<set>.cpp, and put its table in the file.
//   2. In lanes.h, declare it and list it in built_kernels, narrowest first,
//      under the #if of the targets that have that file.
//   3. Add kernel_<name>.cpp to fatores_core in CMakeLists.txt.
// runnable_kernels keeps it where the machine runs its instruction set; the
// tests and the benchmark take every kernel built, and the differential
// test's boundary rows follow each kernel's lane count.
//
// A kernel for an instruction set not yet in InstructionSet (lanes.h) also
// needs its enumerator there, its row of needs in instruction_sets.cpp, and
// its rows in the choice's table, tests/unit/instruction_sets_test.cpp.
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
