#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds fatores for 32 and 64-bit Windows with MinGW-w64 and runs the
# builds under Wine: the unit tests, the batch test (pipes and files, no
# console, a console window hidden under Xvfb) and the console test (a tmux
# pane), after showing that the kernels' code moves no vector to or from the
# stack with an aligned move, which the Windows stack's alignment would fault
# on. Installs what is missing with apt-get when run as root; what cannot be
# installed is skipped, and said so.
#
# Exits non-zero when a build or a test fails; 0 when everything that could
# run passed.
#
# Usage: tests/windows/check.sh   (build directories: build-win32, build-win64)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
here=$repo/tests/windows
export WINEDEBUG=-all
wine64_loader=/usr/lib/wine/wine64
wine32_loader=/usr/lib/wine/wine
wineserver=/usr/lib/wine/wineserver

# shellcheck source=tests/install_missing.sh
source "$repo/tests/install_missing.sh"
# shellcheck source=tests/steps.sh
source "$repo/tests/steps.sh"

# ---- Tools ------------------------------------------------------------------

# The package that brings each tool, when the tool is missing.
missing_packages() {
    command -v cmake >/dev/null || echo cmake
    command -v make >/dev/null || echo make
    command -v x86_64-w64-mingw32-g++-posix >/dev/null || echo g++-mingw-w64-x86-64
    command -v i686-w64-mingw32-g++-posix >/dev/null || echo g++-mingw-w64-i686
    [[ -f /usr/src/googletest/CMakeLists.txt ]] || echo googletest
    [[ -x $wine64_loader ]] || echo wine64
    command -v tmux >/dev/null || echo tmux
    command -v xvfb-run >/dev/null || echo xvfb
    command -v xauth >/dev/null || echo xauth
}

mapfile -t packages < <(missing_packages)
((${#packages[@]} == 0)) || install_missing "${packages[@]}" || true

can_build=true
for tool in cmake make x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix; do
    command -v "$tool" >/dev/null || { echo "missing: $tool"; can_build=false; }
done
[[ -f /usr/src/googletest/CMakeLists.txt ]] || { echo "missing: /usr/src/googletest"; can_build=false; }
if ! $can_build; then
    note_skip "all Windows builds and Wine runs: the cross tools could not be installed"
    exit 0
fi

# The 32-bit Wine comes from Debian's i386 architecture.
if [[ ! -x $wine32_loader ]]; then
    install_missing wine32:i386 || true
fi

# ---- Builds -----------------------------------------------------------------

cross_build() {  # toolchain-file build-dir
    cmake -S "$repo" -B "$2" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/$1" \
        -DFATORES_GTEST_SOURCE_DIR=/usr/src/googletest &&
        cmake --build "$2" --parallel "$(nproc)"
}

for target in "win32 mingw-w64-i686.cmake i686-w64-mingw32" "win64 mingw-w64-x86_64.cmake x86_64-w64-mingw32"; do
    read -r name toolchain triple <<<"$target"
    step "build-$name" cross_build "$toolchain" "$repo/build-$name"
    if [[ " ${failed[*]} " != *" build-$name "* ]]; then
        step "$name: no aligned vector moves on the stack in the kernels" \
            bash "$here/kernel_stack_moves.sh" "$triple" "$repo/build-$name"
    fi
done

# ---- Wine runs --------------------------------------------------------------

# A Windows program that hangs under Wine (a fault that loops, a wait that
# never ends) fails its step after this long instead of holding the whole
# test command: generous, as the slowest step takes a few minutes on a loaded
# machine.
limit=(timeout --kill-after=30 1200)

run_under_wine() {  # name loader build-dir
    local name=$1 loader=$2 build=$3
    export WINEPREFIX=$build/wineprefix
    rm -rf "$WINEPREFIX"
    echo "---- $name: creating a Wine prefix (the first start takes a while)"
    if ! "${limit[@]}" "$loader" wineboot -i </dev/null; then
        fail "$name: wineboot"
        return
    fi
    step "$name: unit tests" "${limit[@]}" "$loader" "$build/tests/unit_tests.exe" --gtest_brief=1 </dev/null
    step "$name: Windows layer tests" "${limit[@]}" "$loader" "$build/tests/windows/windows_unit_tests.exe" \
        --gtest_brief=1 </dev/null
    step "$name: batch test" "${limit[@]}" bash "$here/batch_test.sh" "$loader" "$build" </dev/null
    step "$name: zip and arguments" "${limit[@]}" bash "$here/package_check.sh" "$loader" "$build" "$name" </dev/null
    if command -v tmux >/dev/null; then
        step "$name: console test" "${limit[@]}" bash "$here/console_test.sh" "$loader" "$build" </dev/null
    else
        note_skip "$name: console test (tmux could not be installed)"
    fi
    "$wineserver" -k 2>/dev/null || true   # ends this prefix's server only
    unset WINEPREFIX
}

if [[ ! -x $wine64_loader ]]; then
    note_skip "64-bit Wine runs: wine64 could not be installed (the builds were checked)"
elif [[ " ${failed[*]} " == *" build-win64 "* ]]; then
    note_skip "64-bit Wine runs: the build failed"
else
    run_under_wine win64 "$wine64_loader" "$repo/build-win64"
fi

if [[ ! -x $wine32_loader ]]; then
    note_skip "32-bit Wine runs: wine32:i386 could not be installed (the 32-bit build was compiled and linked)"
elif [[ " ${failed[*]} " == *" build-win32 "* ]]; then
    note_skip "32-bit Wine runs: the build failed"
else
    run_under_wine win32 "$wine32_loader" "$repo/build-win32"
fi

# ---- Summary ----------------------------------------------------------------

summary "Windows checks"
