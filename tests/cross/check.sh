#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds fatores for Linux on each of Debian's release architectures
# (arm64, armhf, armel, i386, ppc64el, mips64el, s390x) and riscv64, through
# the one toolchain file cmake/linux-cross.cmake, and runs each build under
# QEMU's user-mode emulator (i386 natively where this machine runs i386
# programs): the unit tables (the decomposition's differential table on every
# kernel the target has; the key decoder, the number reader and the stream
# buffers, which work on bytes, on big-endian s390x too), the batch
# end-to-end tests, and the three full runs of the real program checked
# against their known factors. The benchmark is left out: emulated time
# means nothing.
#
# Installs what is missing with apt-get when run as root, in one call for the
# cross compilers and one for the targets' Readline (libreadline-dev:<arch>,
# from Debian's multiarch, for which it adds the architecture), unless the
# release files apt holds tell already that it cannot be had. An
# architecture whose Readline cannot be installed is built without it, and
# the summary says why; one whose compiler cannot be installed is skipped.
#
# Architectures are checked in parallel, as many at once as the processors
# allow (two processors each); each has its own build directory
# (build-cross-<arch>) with the log of its check (check.log). At the end one
# line per architecture says whether it passed, failed or was skipped, and
# why, with its time.
#
# Needs no binfmt_misc: every target program, the ones the tests start
# included, is started through the emulator the toolchain file names.
#
# Exits non-zero when a build or a test fails; 0 when everything that could
# run passed.
#
# Usage: tests/cross/check.sh [ARCH...]   (default: all of them)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
started=$SECONDS

# Each architecture: the triplet of its cross compiler (package
# g++-<triplet>), and what readelf says of its programs (class, byte order,
# machine; for ARM also the float ABI, which tells armhf from armel).
declare -A triplet=(
    [arm64]=aarch64-linux-gnu [armhf]=arm-linux-gnueabihf [armel]=arm-linux-gnueabi
    [i386]=i686-linux-gnu [ppc64el]=powerpc64le-linux-gnu [mips64el]=mips64el-linux-gnuabi64
    [s390x]=s390x-linux-gnu [riscv64]=riscv64-linux-gnu
)
declare -A elf=(
    [arm64]="ELF64|little|AArch64|" [armhf]="ELF32|little|ARM|hard-float"
    [armel]="ELF32|little|ARM|soft-float" [i386]="ELF32|little|Intel 80386|"
    [ppc64el]="ELF64|little|PowerPC64|" [mips64el]="ELF64|little|MIPS R3000|"
    [s390x]="ELF64|big|IBM S/390|" [riscv64]="ELF64|little|RISC-V|"
)
all_architectures=(arm64 armhf armel i386 ppc64el mips64el s390x riscv64)

architectures=("$@")
((${#architectures[@]} > 0)) || architectures=("${all_architectures[@]}")
for arch in "${architectures[@]}"; do
    [[ -n ${triplet[$arch]:-} ]] || { echo "unknown architecture $arch; known: ${all_architectures[*]}"; exit 2; }
done

# What became of each architecture before its check ran: a reason to skip
# it, and notes for its summary line.
declare -A skip_reason=()
declare -A notes=()
declare -A no_readline=()

# ---- Tools ------------------------------------------------------------------

# shellcheck source=tests/install_missing.sh
source "$repo/tests/install_missing.sh"
# shellcheck source=tests/steps.sh
source "$repo/tests/steps.sh"
# shellcheck source=tests/support/transcript.sh
source "$repo/tests/support/transcript.sh"
# shellcheck source=tests/support/run_batch.sh
source "$repo/tests/support/run_batch.sh"

is_root() { [[ $(id -u) == 0 ]] && command -v apt-get >/dev/null; }
installed() { install_missing_is_installed "$1"; }

# The package that brings each tool, when the tool is missing.
missing_packages() {
    command -v cmake >/dev/null || echo cmake
    command -v make >/dev/null || echo make
    command -v pkg-config >/dev/null || echo pkg-config
    command -v readelf >/dev/null || echo binutils
    command -v qemu-aarch64 >/dev/null || echo qemu-user
    [[ -f /usr/src/googletest/CMakeLists.txt ]] || echo googletest
    local arch
    for arch in "${architectures[@]}"; do
        command -v "${triplet[$arch]}-g++" >/dev/null || echo "g++-${triplet[$arch]}"
    done
}

mapfile -t packages < <(missing_packages)
((${#packages[@]} == 0)) || install_missing "${packages[@]}" || true

common_missing=()
for tool in cmake make pkg-config readelf; do
    command -v "$tool" >/dev/null || common_missing+=("$tool")
done
[[ -f /usr/src/googletest/CMakeLists.txt ]] || common_missing+=(googletest)
if ((${#common_missing[@]} > 0)); then
    for arch in "${architectures[@]}"; do
        note_skip "$arch: ${common_missing[*]} could not be installed"
    done
    summary "Cross-built Linux programs"
    exit
fi
for arch in "${architectures[@]}"; do
    if ! command -v "${triplet[$arch]}-g++" >/dev/null; then
        skip_reason[$arch]="its cross compiler (g++-${triplet[$arch]}) could not be installed"
    fi
done

# The emulator for each architecture; i386 may run natively instead, which
# the toolchain file finds out.
qemu_of() {
    case $1 in
        arm64) echo qemu-aarch64 ;;
        armhf | armel) echo qemu-arm ;;
        ppc64el) echo qemu-ppc64le ;;
        *) echo "qemu-$1" ;;
    esac
}
for arch in "${architectures[@]}"; do
    [[ -z ${skip_reason[$arch]:-} ]] || continue
    if ! command -v "$(qemu_of "$arch")" >/dev/null && [[ $arch != i386 ]]; then
        skip_reason[$arch]="$(qemu_of "$arch") (package qemu-user) could not be installed"
    fi
done

# ---- The targets' Readline, from Debian's multiarch -------------------------

# The version of PACKAGE that apt would install; empty when it has none.
candidate_of() {  # package
    local policy candidate
    policy=$(LC_ALL=C apt-cache policy "$1" 2>/dev/null || true)
    candidate=$(sed -n 's/^ *Candidate: //p' <<<"$policy")
    [[ $candidate == "(none)" ]] || echo "$candidate"
}

# Why libreadline-dev:ARCH is not installed, in words a packager reads.
why_no_readline() {  # arch
    local arch=$1
    if ! is_root; then
        echo "libreadline-dev:$arch is not installed, and only root may install it"
        return
    fi
    if [[ -z $(candidate_of "libreadline-dev:$arch") ]]; then
        echo "Debian's archive here has no libreadline-dev for $arch"
        return
    fi
    # Multiarch packages of the C library must be of one version on all
    # architectures; the build machine's may be newer (a security update)
    # than the one the archive has for this architecture.
    local own theirs
    own=$(dpkg-query -W -f='${Version}' "libc6:$(dpkg --print-architecture)" 2>/dev/null || true)
    theirs=$(candidate_of "libc6:$arch")
    if [[ -n $own && -n $theirs && $own != "$theirs" ]]; then
        echo "libreadline-dev:$arch cannot be installed beside this machine's libc6 $own (Debian has $theirs for $arch, and multiarch needs one version)"
    else
        echo "libreadline-dev:$arch could not be installed"
    fi
}

# shellcheck source=tests/cross/readline_reach.sh
source "$repo/tests/cross/readline_reach.sh"

# Readline for each architecture still to check: packages of Debian's
# multiarch need the architecture added to dpkg; one that brings nothing is
# taken away again, as it would only slow every later update. Adding is
# idempotent, and an architecture added by someone else (i386 for Wine) is
# never taken away.
#
# The install (an update of the package lists for each architecture added,
# most of a minute) goes on while the architectures that have their
# Readline already are checked; the others wait for it. Why each one is
# still missing afterwards goes to the file $scratch/no_readline, a line
# "ARCH REASON" each.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
install_readline() {  # arch...
    local arch foreign_before added=()
    echo "installing the targets' Readline for: $*"
    foreign_before=$(dpkg --print-foreign-architectures)
    install_missing "${@/#/libreadline-dev:}" || true
    for arch in "$@"; do
        grep -qx "$arch" <<<"$foreign_before" || ! grep -qx "$arch" < <(dpkg --print-foreign-architectures) ||
            added+=("$arch")
    done
    # Why each one is missing, asked before its architecture is taken away.
    for arch in "$@"; do
        installed "libreadline-dev:$arch" || echo "$arch $(why_no_readline "$arch")" >>"$scratch/no_readline"
    done
    for arch in "${added[@]}"; do
        if [[ $(dpkg-query -W -f='${Status}\n' "*:$arch" 2>/dev/null || true) != *"install ok installed"* ]]; then
            dpkg --remove-architecture "$arch" || true
        fi
    done
}
declare -A awaits_readline=()
readline_pid=""
for arch in "${architectures[@]}"; do
    [[ -z ${skip_reason[$arch]:-} ]] || continue
    installed "libreadline-dev:$arch" && continue
    reason=$(readline_out_of_reach "$arch")
    if [[ -n $reason ]]; then no_readline[$arch]=$reason; else awaits_readline[$arch]=1; fi
done
if ((${#awaits_readline[@]} > 0)) && is_root; then
    install_missing_locked install_readline "${!awaits_readline[@]}" >"$scratch/readline.log" 2>&1 &
    readline_pid=$!
    # Ahead of the checks beside it: on two processors their builds would
    # otherwise keep it waiting for minutes, and the longest architectures
    # with it.
    renice -n -5 -p "$readline_pid" >/dev/null 2>&1 || true
else
    awaits_readline=()
fi

# What the summary says of each architecture's Readline, once its install
# is over.
readline_notes() {
    local arch reason
    if [[ -f $scratch/no_readline ]]; then
        while read -r arch reason; do no_readline[$arch]=$reason; done <"$scratch/no_readline"
    fi
    for arch in "${architectures[@]}"; do
        [[ -z ${skip_reason[$arch]:-} ]] || continue
        if installed "libreadline-dev:$arch"; then
            notes[$arch]="Readline"
        else
            notes[$arch]="no Readline: ${no_readline[$arch]:-$(why_no_readline "$arch")}"
        fi
    done
}

# ---- One architecture's check -------------------------------------------------

# The real program's three full runs, each some two thousand million
# candidates, in batch mode: its transcript must be exact.
expected_transcript() {  # n factor...
    printf '%s' "$transcript_prompt$(transcript_result "$@")$transcript_prompt"
}

full_run() {  # n factor...
    local n=$1
    local started_run=$SECONDS
    local transcript=$build/full_run_$n.txt status
    # No time limit: emulated, a run may take minutes.
    status=$(run_batch_seconds=0 run_batch <(printf '%s\n0\n' "$n") "$transcript" "$build/full_run_$n.err" \
        "${emulator[@]}" "$build/fatores")
    if [[ $status != 0 ]]; then
        echo "$n: the program failed, exit status $status: $(cat "$build/full_run_$n.err")"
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

configure() {
    cmake -S "$repo" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/linux-cross.cmake" \
        -DFATORES_CROSS_ARCH="$arch" -DFATORES_GTEST_SOURCE_DIR=/usr/src/googletest \
        -DCMAKE_BUILD_TYPE=Release -DFATORES_WERROR=ON -DFATORES_BENCH=OFF >"$build/configure.log" 2>&1 ||
        { cat "$build/configure.log"; return 1; }
    grep -E 'Readline|terminal tests' "$build/configure.log" || true
    # With the target's package installed, not finding it is the toolchain
    # file's fault, not a missing package.
    if grep -q 'GNU Readline not found' "$build/configure.log" && installed "libreadline-dev:$arch"; then
        echo "libreadline-dev:$arch is installed, yet the cross build did not find it"
        return 1
    fi
}

# The program is one for the architecture: class, byte order, machine (and
# float ABI), as readelf reads its header.
program_kind() {
    local header class order machine abi
    header=$(readelf -h "$build/fatores")
    grep -E 'Class|Data|Machine|Flags' <<<"$header"
    IFS='|' read -r class order machine abi <<<"${elf[$arch]}"
    if grep -q "Class: *$class\$" <<<"$header" &&
        grep -q "Data: .*$order endian" <<<"$header" &&
        grep -q "Machine: *$machine\$" <<<"$header" &&
        { [[ -z $abi ]] || grep -q "Flags:.*$abi ABI" <<<"$header"; }; then
        return 0
    fi
    echo "build-cross-$arch/fatores is not a program for $arch (${elf[$arch]})"
    return 1
}

# The tables of the byte-level pieces are among the cases of the unit
# tables' program, which ctest runs whole, in shards.
byte_tables_listed() {
    local listed suite missing=()
    grep -q 'unit_tests\.shard_' < <(ctest --test-dir "$build" -N) || { echo "ctest does not run unit_tests"; return 1; }
    listed=$("${emulator[@]}" "$build/tests/unit_tests" --gtest_list_tests) || return 1
    for suite in KeySequences NumberReader FdStreamBuffers DecomposeDifferential; do
        grep -q "$suite" <<<"$listed" || missing+=("$suite")
    done
    ((${#missing[@]} == 0)) || { echo "not among the unit tables: ${missing[*]}"; return 1; }
    echo "$(grep -c '^  ' <<<"$listed") cases in the unit tables"
}

# Runs COMMAND and says how long it took, for the log.
timed() {  # command...
    local started_step=$SECONDS status=0
    "$@" || status=$?
    echo "($((SECONDS - started_step)) s)"
    return $status
}

# Waits for the full run in the background with process id PID, shows its
# log, and passes or fails as that run did.
run_finished() {  # pid log
    local status=0
    wait "$1" || status=$?
    cat "$2"
    return $status
}

check_architecture() {  # arch jobs
    arch=$1
    local jobs=$2
    build=$repo/build-cross-$arch
    local arch_started=$SECONDS
    # shellcheck source=tests/steps.sh
    source "$repo/tests/steps.sh"

    step "configure" timed configure
    if ((${#failed[@]} == 0)); then
        step "build" timed cmake --build "$build" --parallel "$jobs"
    fi
    ((${#failed[@]} == 0)) && step "the program is one for $arch" program_kind
    if ((${#failed[@]} > 0)); then
        summary "$arch checks"
        return 1
    fi
    mapfile -t emulator < <(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:STRING=//p' "$build/CMakeCache.txt" | tr ';' '\n')
    if [[ ${emulator[0]} == */ld-linux.so.2 ]]; then
        runner="natively"
    else
        runner="under ${emulator[0]}"
    fi
    echo "runs $runner: ${emulator[*]}"

    # The three full runs go on beside ctest, each a process of its own:
    # most of ctest's time goes to a few long cases, which the runs need not
    # wait for.
    local powers_of_two=() runs=() run_pids=() k
    for _ in $(seq 30); do powers_of_two+=(2); done
    runs=("2147483647 2147483647" "2147483646 2 3 3 7 11 31 151 331" "1073741824 ${powers_of_two[*]}")
    for k in "${!runs[@]}"; do
        # shellcheck disable=SC2086  # the number and its factors, as words
        full_run ${runs[$k]} >"$build/full_run_$k.log" 2>&1 &
        run_pids+=($!)
    done

    step "the byte-level tables are built" byte_tables_listed
    step "unit tables and batch tests $runner" \
        timed ctest --test-dir "$build" --output-on-failure --parallel "$jobs"

    step "full run 2147483647 (prime)" run_finished "${run_pids[0]}" "$build/full_run_0.log"
    step "full run 2147483646" run_finished "${run_pids[1]}" "$build/full_run_1.log"
    step "full run 1073741824 (2^30)" run_finished "${run_pids[2]}" "$build/full_run_2.log"

    echo "$runner" >"$build/runner"
    summary "$arch checks ($((SECONDS - arch_started)) s)"
}

# ---- All of them ----------------------------------------------------------------

# Two processors for each architecture checked at once, and at least two
# checks at once: a check spends much of its time in one process (the
# configuration, the longest case). Each check builds and runs ctest with at
# least two jobs, so that on two processors the one left alone at the end
# still keeps both busy.
processors=$(nproc)
at_once=$((processors / 2))
((at_once >= 2)) || at_once=2
jobs_each=$((processors / at_once))
((jobs_each >= 2)) || jobs_each=2

# The longest checks first (32-bit ARM's baseline has no divide instruction,
# s390x's and mips64el's no vector registers), so that no long one is left
# to run alone at the end.
to_check=()
for arch in armhf armel s390x mips64el arm64 ppc64el riscv64 i386; do
    [[ " ${architectures[*]} " == *" $arch "* && -z ${skip_reason[$arch]:-} ]] && to_check+=("$arch")
done
echo "checking ${to_check[*]}: $at_once at once, $jobs_each jobs each"

declare -A pid_of=()
declare -A started_at=()
declare -A seconds=()
declare -A status=()
running=0
# Waits for a check to end, or for the Readline install.
finish_one() {
    local done_pid arch_done
    wait -n -p done_pid && status_now=0 || status_now=$?
    if [[ $done_pid == "$readline_pid" ]]; then
        cat "$scratch/readline.log"
        readline_pid=""
        awaits_readline=()
        return
    fi
    for arch_done in "${!pid_of[@]}"; do
        if [[ ${pid_of[$arch_done]} == "$done_pid" ]]; then
            status[$arch_done]=$status_now
            seconds[$arch_done]=$((SECONDS - started_at[$arch_done]))
            unset "pid_of[$arch_done]"
            echo "---- $arch_done done: $( ((status_now == 0)) && echo passed || echo FAILED) (${seconds[$arch_done]} s)"
        fi
    done
    running=$((running - 1))
}
# In that order, but one that waits for its Readline lets the next one
# that does not go first.
pending=("${to_check[@]}")
while ((${#pending[@]} > 0)); do
    next=""
    for arch in "${pending[@]}"; do
        [[ -n ${awaits_readline[$arch]:-} ]] || { next=$arch; break; }
    done
    if [[ -z $next ]] || ((running >= at_once)); then
        finish_one
        continue
    fi
    mapfile -t pending < <(printf '%s\n' "${pending[@]}" | grep -vx "$next")
    mkdir -p "$repo/build-cross-$next"
    rm -f "$repo/build-cross-$next/runner"
    started_at[$next]=$SECONDS
    echo "---- $next started"
    check_architecture "$next" "$jobs_each" >"$repo/build-cross-$next/check.log" 2>&1 &
    pid_of[$next]=$!
    running=$((running + 1))
done
while ((running > 0)) || [[ -n $readline_pid ]]; do finish_one; done
readline_notes

# ---- Summary ----------------------------------------------------------------

# The log of each architecture that failed, then one line for each.
for arch in "${to_check[@]}"; do
    if [[ ${status[$arch]} != 0 ]]; then
        echo "==== check.log of $arch"
        cat "$repo/build-cross-$arch/check.log"
    fi
done
for arch in "${architectures[@]}"; do
    if [[ -n ${skip_reason[$arch]:-} ]]; then
        skipped+=("$(printf '%-8s %s' "$arch" "${skip_reason[$arch]}")")
    elif [[ ${status[$arch]} == 0 ]]; then
        passed+=("$(printf '%-8s %s s, %s; %s' "$arch" "${seconds[$arch]}" \
            "$(cat "$repo/build-cross-$arch/runner")" "${notes[$arch]}")")
    else
        failed+=("$(printf '%-8s %s s; %s; see build-cross-%s/check.log' "$arch" "${seconds[$arch]}" \
            "$(grep '^FAILED:' "$repo/build-cross-$arch/check.log" | sed 's/^FAILED: *//' | paste -sd, -)" "$arch")")
    fi
done
summary "Cross-built Linux programs ($((SECONDS - started)) s)"
