#!/usr/bin/env bash
# Cross-builds fatores for 64-bit ARM Linux and runs the build under QEMU's
# user-mode emulator: the unit tables (the decomposition's differential table
# on every kernel the target has), the batch end-to-end tests, and the three
# full runs of the real program checked against their known factors. The
# benchmark is built, not run: emulated time means nothing. Installs what is
# missing with apt-get when run as root; without the arm64 Readline the build
# goes on without it, and says so.
#
# Needs no binfmt_misc: every target program, the ones the tests start
# included, is started through qemu-aarch64.
#
# Exits non-zero when the build or a test fails; 0 when everything that could
# run passed.
#
# Usage: tests/aarch64/check.sh   (build directory: build-aarch64)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$repo/build-aarch64
# As CMAKE_CROSSCOMPILING_EMULATOR in cmake/aarch64-linux-gnu.cmake.
emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
started=$SECONDS

# shellcheck source=tests/steps.sh
source "$repo/tests/steps.sh"

# ---- Tools ------------------------------------------------------------------

# The package that brings each tool, when the tool is missing.
missing_packages() {
    command -v cmake >/dev/null || echo cmake
    command -v make >/dev/null || echo make
    command -v pkg-config >/dev/null || echo pkg-config
    command -v aarch64-linux-gnu-g++ >/dev/null || echo g++-aarch64-linux-gnu
    command -v qemu-aarch64 >/dev/null || echo qemu-user
    [[ -f /usr/src/googletest/CMakeLists.txt ]] || echo googletest
}

is_root() { [[ $(id -u) == 0 ]] && command -v apt-get >/dev/null; }

apt() {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -q "$@"
}

mapfile -t packages < <(missing_packages)
if ((${#packages[@]} > 0)); then
    echo "installing: ${packages[*]}"
    if is_root; then
        { apt update && apt install -y --no-install-recommends "${packages[@]}"; } ||
            echo "could not install all of: ${packages[*]}"
    else
        echo "cannot install ${packages[*]} (not root, or no apt-get)"
    fi
fi

can_build=true
for tool in cmake make aarch64-linux-gnu-g++ qemu-aarch64; do
    command -v "$tool" >/dev/null || { echo "missing: $tool"; can_build=false; }
done
[[ -f /usr/src/googletest/CMakeLists.txt ]] || { echo "missing: /usr/src/googletest"; can_build=false; }
if ! $can_build; then
    note_skip "the AArch64 build and its runs: the cross tools or QEMU could not be installed"
    exit 0
fi

# The target's Readline comes from Debian's arm64 architecture.
readline_installed() {
    dpkg-query -W -f='${Status}' libreadline-dev:arm64 2>/dev/null | grep -q 'install ok installed'
}
if ! readline_installed && is_root; then
    echo "installing the arm64 Readline (libreadline-dev:arm64)"
    added_architecture=false
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
        dpkg --add-architecture arm64 && added_architecture=true
    fi
    { apt update && apt install -y --no-install-recommends libreadline-dev:arm64; } ||
        echo "could not install libreadline-dev:arm64"
    # An architecture that brought nothing would only slow every later update.
    if ! readline_installed && $added_architecture; then
        dpkg --remove-architecture arm64 || true
    fi
fi
if ! readline_installed; then
    note_skip "Readline on AArch64: libreadline-dev:arm64 could not be installed; built without it"
fi

# ---- Build ------------------------------------------------------------------

configure_log=$build/configure.log
configure() {
    mkdir -p "$build"
    cmake -S "$repo" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/aarch64-linux-gnu.cmake" \
        -DFATORES_GTEST_SOURCE_DIR=/usr/src/googletest -DCMAKE_BUILD_TYPE=Release >"$configure_log" 2>&1 ||
        { cat "$configure_log"; return 1; }
    grep -E 'Readline|terminal tests' "$configure_log" || true
    # With the arm64 package installed, not finding it is the toolchain file's
    # fault, not a missing package.
    if ! grep -q 'GNU Readline not found' "$configure_log"; then
        echo "GNU Readline for AArch64 found"
    elif readline_installed; then
        echo "libreadline-dev:arm64 is installed, yet the cross build did not find it"
        return 1
    fi
}

step "configure" configure
if [[ " ${failed[*]} " != *" configure "* ]]; then
    step "build (the benchmark included)" cmake --build "$build" --parallel "$(nproc)"
fi
if ((${#failed[@]} > 0)); then
    summary "AArch64 checks"
    exit 1
fi
file_kind=$(od -An -j18 -N2 -tx2 "$build/fatores" | tr -d ' ')
[[ $file_kind == 00b7 ]] || { echo "build-aarch64/fatores is not an AArch64 program (e_machine $file_kind)"; exit 1; }

# ---- Runs under QEMU ----------------------------------------------------------

step "unit tables and batch tests under qemu-aarch64" \
    ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

# The real program on the three full runs, each some two thousand million
# candidates, in batch mode: its transcript must be exact.
prompt=$'\nPARA ENCERRAR DIGITE ZERO\t\n\nDigite um numero inteiro\t'
heading=$'\nDecompondo o numero....  '

expected_transcript() {  # n factor...
    local n=$1
    shift
    local factors=""
    for factor in "$@"; do factors+="$factor  "; done
    local summary="$n Tem  $# Fatores"
    (($# == 1)) && summary+=" Logo, eh primo "
    printf '%s' "$prompt$heading$factors"$'\n\n'"$summary$prompt"
}

full_run() {  # n factor...
    local n=$1
    local started_run=$SECONDS
    local transcript=$build/full_run_$n.txt
    if ! printf '%s\n0\n' "$n" | "${emulator[@]}" "$build/fatores" >"$transcript"; then
        echo "$n: the program failed"
        return 1
    fi
    echo "$n: $((SECONDS - started_run)) s"
    if ! cmp -s "$transcript" <(expected_transcript "$@"); then
        echo "unexpected transcript for $n:"
        cat -A "$transcript"
        echo
        return 1
    fi
}

powers_of_two=()
for _ in $(seq 30); do powers_of_two+=(2); done
step "full run 2147483647 (prime)" full_run 2147483647 2147483647
step "full run 2147483646" full_run 2147483646 2 3 3 7 11 31 151 331
step "full run 1073741824 (2^30)" full_run 1073741824 "${powers_of_two[@]}"

# ---- Summary ----------------------------------------------------------------

summary "AArch64 checks ($((SECONDS - started)) s)"
