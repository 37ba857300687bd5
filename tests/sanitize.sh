#!/usr/bin/env bash
# Builds fatores and every test with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs the whole suite there:
# the unit tables (the reader's rows at the edges of the range included),
# the batch runs and the pseudo-terminal runs of the sanitized program. Any
# report aborts the process it comes from, so the test running it fails:
# -fno-sanitize-recover=all for UBSan, halt_on_error and abort_on_error for
# both. The end-to-end tests see a child's report on its standard error or
# as its abnormal end, and both fail them.
#
#   SANITIZE_CXX  the compiler (default g++, as the libgtest the tests link)
set -euo pipefail
cd "$(dirname "$0")/.."

out=build-asan
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

echo "== sanitized build and test"
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="${SANITIZE_CXX:-g++}" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$out" -j "$(nproc)"

# LeakSanitizer works here (it needs ptrace-like access to the process).
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
ctest --test-dir "$out" --output-on-failure -j "$(nproc)"
