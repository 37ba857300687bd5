#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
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
# The benchmark is left out: no test runs it. Line tables (-g1) are all a
# report's stack needs to name each frame's function, file and line; the
# whole debug information of -g cost a quarter of this build's time, most
# of it in the tests' files.
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_CXX_COMPILER="${SANITIZE_CXX:-g++}" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DFATORES_BENCH=OFF >/dev/null
cmake --build "$out" -j "$(nproc)"

# LeakSanitizer stops the process's threads through ptrace at exit; where a
# sandbox forbids that it cannot run at all and would fail every test, so
# leaks are looked for only where a leak-free probe passes with it.
leaks=1
probe=$(mktemp -d)
printf 'int main() { return 0; }\n' >"$probe/probe.cpp"
"${SANITIZE_CXX:-g++}" -fsanitize=address "$probe/probe.cpp" -o "$probe/probe"
if ! ASAN_OPTIONS=detect_leaks=1 "$probe/probe" >/dev/null 2>&1; then
    leaks=0
    echo "sanitize: LeakSanitizer cannot run here; leaks are not checked" >&2
fi
rm -rf "$probe"

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=$leaks:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
ctest --test-dir "$out" --output-on-failure -j "$(nproc)"
