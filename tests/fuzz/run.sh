#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang++ and libFuzzer into build-fuzz/ and runs
# each for a bounded time, all at once. Fails on any crash, sanitizer report,
# broken invariant, hang (-timeout) or runaway memory (-rss_limit_mb). The
# seeds are copied to a scratch corpus under build-fuzz/, so what the runs
# add stays out of the repository; inputs that fail are saved there too.
#
#   FUZZ_SECONDS  how long each target runs (default 20)
set -euo pipefail
cd "$(dirname "$0")/../.."

# shellcheck source=tests/install_missing.sh
source tests/install_missing.sh

seconds=${FUZZ_SECONDS:-20}
out=build-fuzz

# True when clang++ can build and link a libFuzzer target.
fuzzer_toolchain_works() {
    local probe
    probe=$(mktemp -d)
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/probe.cpp"
    local status=0
    clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1 || status=1
    rm -rf "$probe"
    return $status
}

if ! command -v cmake >/dev/null || ! command -v clang++ >/dev/null || ! fuzzer_toolchain_works; then
    install_missing cmake make clang libclang-rt-dev
    fuzzer_toolchain_works || { echo "fuzz: clang++ -fsanitize=fuzzer still does not link" >&2; exit 1; }
fi

echo "== fuzz: build"
cmake -S tests/fuzz -B "$out" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$out" -j "$(nproc)" >/dev/null

targets=(number_reader dialogue key_decoder)
echo "== fuzz: ${targets[*]}, ${seconds} s each"
pids=()
for target in "${targets[@]}"; do
    corpus="$out/corpus/$target"
    rm -rf "$corpus"
    mkdir -p "$corpus" "$out/artifacts"
    cp tests/fuzz/corpus/"$target"/* "$corpus"/
    # The seeds include a digit run of a few KB: max_len keeps it whole.
    "$out/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$out/artifacts/$target-" "$corpus" >"$out/$target.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    if wait "${pids[$i]}"; then
        echo "fuzz: $target: $(grep -E '^stat::number_of_executed_units' "$out/$target.log" | awk '{print $2}') runs, no failure"
    else
        failed=1
        echo "fuzz: $target FAILED; the end of $out/$target.log:" >&2
        tail -n 40 "$out/$target.log" >&2
    fi
done
exit $failed
