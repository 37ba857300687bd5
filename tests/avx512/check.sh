#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The AVX-512 kernel on a machine without AVX-512: Bochs emulates an Intel
# Skylake-SP processor (AVX-512 F, CD, DQ, BW and VL), Debian's cloud kernel
# boots in it from a CD image, and the decomposition's unit tests run there,
# built static for x86-64 and for i386. Each program is booted three times,
# once for each answer the system can give about the registers it saves:
#
#   the system saves                    avx2 kernel   avx512 kernel
#   AVX-512's registers and AVX's       runs          runs
#   AVX's, not AVX-512's                runs          skipped
#   none beyond SSE's (no XSAVE)        skipped       skipped
#
# In each, the processor says it has every instruction. A kernel chosen
# wrongly ends the tests with SIGILL. The first row also decomposes
# 2147483647 on the avx512 kernel, a search of the whole range. One more
# boot, with no first process to start, shows that a guest whose kernel
# panics ends its boot at once instead of at the time limit.
#
# Emulated, this takes some ten minutes with the boots side by side, so
# it is not part of the test command: run it where the processor has no
# AVX-512. Installs what is missing with apt-get when run as root.
#
# Usage: tests/avx512/check.sh [ROW...]   (work folder: build-avx512)
#   ROW: saved-avx512, saved-avx or saved-none; every row unless told.
set -euo pipefail
chosen_rows=("$@")
for name in "${chosen_rows[@]}"; do
    case $name in
    saved-avx512 | saved-avx | saved-none) ;;
    *) echo "no such row: $name (saved-avx512, saved-avx, saved-none)" >&2; exit 2 ;;
    esac
done

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$repo/build-avx512

# shellcheck source=tests/install_missing.sh
source "$repo/tests/install_missing.sh"
# shellcheck source=tests/steps.sh
source "$repo/tests/steps.sh"

install_missing cmake make g++ bochs bochsbios vgabios bochs-term isolinux syslinux-common xorriso cpio
# The i386 build's compiler and GoogleTest's sources, which it builds.
install_missing g++-i686-linux-gnu googletest || true
mkdir -p "$work"

# ---- The guest's programs ----------------------------------------------------

# The tests built static, so that the guest needs no library; without
# Readline and terminfo, which they do not use.
build_tests() {  # folder cmake-argument...
    local folder=$1
    shift
    mkdir -p "$folder"
    # The static link warns of glibc's name lookup, which the tests never use.
    if ! { cmake -S "$repo" -B "$folder" -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXE_LINKER_FLAGS=-static \
        -DFATORES_READLINE=OFF -DFATORES_TERMINFO=OFF -DFATORES_BENCH=OFF "$@" &&
        cmake --build "$folder" -j "$(nproc)" --target unit_tests; } >"$folder/build.log" 2>&1; then
        tail -n 20 "$folder/build.log" >&2
        return 1
    fi
}

root=$work/initramfs
rm -rf "$root"
mkdir -p "$root"
g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -static -o "$root/init" "$repo/tests/avx512/guest_init.cpp"
programs=()
if build_tests "$work/x86_64"; then
    cp "$work/x86_64/tests/unit_tests" "$root/unit_tests_x86_64"
    programs+=(/unit_tests_x86_64)
else
    fail "the x86-64 tests did not build"
fi
if command -v i686-linux-gnu-g++ >/dev/null && [[ -f /usr/src/googletest/CMakeLists.txt ]]; then
    if build_tests "$work/i386" -DFATORES_CROSS_ARCH=i386 -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/linux-cross.cmake" \
        -DFATORES_GTEST_SOURCE_DIR=/usr/src/googletest; then
        cp "$work/i386/tests/unit_tests" "$root/unit_tests_i386"
        programs+=(/unit_tests_i386)
    else
        fail "the i386 tests did not build"
    fi
else
    note_skip "i386: no i686-linux-gnu-g++ or GoogleTest's sources"
fi
((${#programs[@]} > 0)) || { summary "AVX-512 under Bochs"; exit 1; }
strip "$root"/unit_tests_*
(cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc --quiet | gzip -1 >"$work/initrd.gz")

# ---- The guest's kernel --------------------------------------------------------

# Debian's cloud kernel: the smallest, and it boots in Bochs in some twenty
# seconds. Only its package is fetched; nothing is installed.
kernel_package() {
    apt-cache depends linux-image-cloud-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ { print $2; exit }'
}
package=$(kernel_package)
if [[ -z $package ]] && [[ $(id -u) == 0 ]]; then
    install_missing_apt update
    package=$(kernel_package)
fi
[[ -n $package ]] || { echo "apt knows no linux-image-cloud-amd64" >&2; exit 1; }
if ! compgen -G "$work/kernel/$package*.deb" >/dev/null; then
    rm -rf "$work/kernel"
    mkdir -p "$work/kernel"
    # As root apt says it downloads without its sandbox user; that is expected.
    (cd "$work/kernel" && apt-get -qq download "$package") 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2 || true
fi
deb=$(compgen -G "$work/kernel/$package*.deb" | head -n 1) || { echo "could not download $package" >&2; exit 1; }
rm -rf "$work/kernel/files"
dpkg-deb -x "$deb" "$work/kernel/files"

# ---- One boot ----------------------------------------------------------------

# Debian's Bochs has its debugger built in: it waits for a command before
# the first instruction, here "c" from a file. Its display is the terminal
# one, in a pseudo-terminal of script's; the guest speaks over the serial
# port, into a file. Powering off ends Bochs with its status 1, so the
# verdict rests on what the guest said. A guest kernel that panics reboots
# at once by a triple fault (panic=-1 reboot=t), which this Bochs takes for
# a panic of its own and ends on; without that the guest would hang, and
# the boot wait out its time limit, in seconds.
boot() {  # folder clearcpuid filter program [limit [kernel-argument...]]
    local dir=$1 clearcpuid=$2 filter=$3 program=$4 limit=${5:-3600}
    local extra=("${@:6}")
    rm -rf "$dir"
    mkdir -p "$dir/cd/isolinux"
    cp /usr/lib/ISOLINUX/isolinux.bin /usr/lib/syslinux/modules/bios/ldlinux.c32 "$dir/cd/isolinux/"
    cp "$work"/kernel/files/boot/vmlinuz-* "$dir/cd/vmlinuz"
    cp "$work/initrd.gz" "$dir/cd/initrd.gz"
    # clearcpuid takes features, by the kernel's own numbers, away from what
    # the kernel uses; the processor's CPUID still says them. The initrd is
    # named in the line itself: ISOLINUX would put its own INITRD after
    # "--", among the guest's programs.
    cat >"$dir/cd/isolinux/isolinux.cfg" <<EOF
DEFAULT linux
PROMPT 0
LABEL linux
  KERNEL /vmlinuz
  APPEND initrd=/initrd.gz console=ttyS0,115200 quiet loglevel=3 mitigations=off panic=-1 reboot=t clearcpuid=$clearcpuid ${extra[*]} GTEST_FILTER=$filter GTEST_COLOR=no -- $program
EOF
    xorriso -as mkisofs -quiet -o "$dir/boot.iso" -b isolinux/isolinux.bin -c isolinux/boot.cat \
        -no-emul-boot -boot-load-size 4 -boot-info-table "$dir/cd" 2>/dev/null
    cat >"$dir/bochsrc" <<EOF
megs: 512
cpu: model=corei7_skylake_x, count=1, ips=200000000, reset_on_triple_fault=0
romimage: file=/usr/share/bochs/BIOS-bochs-latest
vgaromimage: file=/usr/share/bochs/VGABIOS-lgpl-latest
ata0-master: type=cdrom, path=$dir/boot.iso, status=inserted
boot: cdrom
com1: enabled=1, mode=file, dev=$dir/serial.txt
display_library: term
speaker: enabled=0
clock: sync=none
log: $dir/bochs.log
panic: action=fatal
EOF
    echo c >"$dir/debugger.rc"
    # The limit only keeps a guest that hangs from holding the run forever.
    local status=0
    TERM=vt100 timeout "$limit" script -qfec "bochs-bin -q -f '$dir/bochsrc' -rc '$dir/debugger.rc'" /dev/null \
        </dev/null >"$dir/bochs.out" 2>&1 || status=$?
    echo "$status" >"$dir/status"
    tr -d '\r' <"$dir/serial.txt" >"$dir/console.txt" 2>/dev/null || true
}

# One boot's outcome against its row of the table.
expect() {  # folder name program avx2 avx512
    local dir=$1 name=$2 program=$3 avx2=$4 avx512=$5 kernel want panic
    local console=$dir/console.txt
    if ! grep -qx '== all ended' "$console" 2>/dev/null; then
        panic=$(grep -m 1 -o 'Kernel panic.*' "$console" 2>/dev/null || true)
        fail "$name: the guest did not finish${panic:+, $panic} (see $dir)"
    elif ! grep -qx "== $program ended with 0" "$console"; then
        fail "$name: the tests failed: $(grep -E '^(== |\[  FAILED  \])' "$console" | head -n 4 | tr '\n' ' ')(see $dir)"
    else
        for kernel in avx2 avx512; do
            if [[ $kernel == avx2 ]]; then want=$avx2; else want=$avx512; fi
            if grep -qE "^\[ +$want \] DecomposeDifferential/EachBuiltKernel\.LaneBoundariesMatchPlainLoop/$kernel " "$console"; then
                ok "$name: the $kernel kernel $([[ $want == OK ]] && echo ran || echo "was skipped")"
            else
                fail "$name: the $kernel kernel was expected $want (see $dir)"
            fi
        done
    fi
}

# ---- The boots ---------------------------------------------------------------

# The first row's filter: every kernel's lane boundaries, the choice, the
# small Numbers on every kernel, and decompose on the table of known
# factorizations, the largest Number among them. The others leave out the
# largest Numbers: there the choice is what is tried.
every_kernel='DecomposeDifferential/EachBuiltKernel.*:DecomposeKernels/*:KernelChoice.*:DecomposeDifferential.EveryNumberUpTo5000*:DecomposeDifferential.BoundaryTable*:Numbers/DecomposeTable.*'
long_filter="$every_kernel:-*largest_minus_one:*two_to_the_30"
short_filter="$every_kernel:-*largest*:*two_to_the_30"

# Linux 6.1's numbers: XSAVEC 321, XSAVES 323, AVX512F 304, XSAVE 154.
# Bochs 2.7 says the compacted XSAVE area is as large as the standard one,
# and Linux then turns XSAVE off; without XSAVEC and XSAVES it uses the
# standard area, whose size Bochs gives right.
#
#   name          clearcpuid    filter         avx2     avx512
table=(
    "saved-avx512 321,323       $long_filter   OK       OK"
    "saved-avx    321,323,304   $short_filter  OK       SKIPPED"
    "saved-none   321,323,154   $short_filter  SKIPPED  SKIPPED"
)
rows=()
for row in "${table[@]}"; do
    read -r name _ <<<"$row"
    if ((${#chosen_rows[@]} == 0)) || [[ " ${chosen_rows[*]} " == *" $name "* ]]; then rows+=("$row"); fi
done

# Every boot at once, one program each: Bochs runs on one processor, and the
# i386 program's decomposition of 2147483647 alone takes some five minutes.
echo "---- ${#rows[@]} boots for each of: ${programs[*]}, and one that panics"
rm -rf "$work"/boot-*
# A guest with no first process to start, whose kernel panics: its boot must
# end well before its limit, and so would a row's that panicked.
boot "$work/boot-panic" 321,323 '-*' "${programs[0]}" 600 rdinit=/no-such-init &
for row in "${rows[@]}"; do
    read -r name clearcpuid filter _ _ <<<"$row"
    for program in "${programs[@]}"; do
        boot "$work/boot-$name-${program#/unit_tests_}" "$clearcpuid" "$filter" "$program" &
    done
done
wait
for row in "${rows[@]}"; do
    read -r name _ _ avx2 avx512 <<<"$row"
    for program in "${programs[@]}"; do
        expect "$work/boot-$name-${program#/unit_tests_}" "$name, ${program#/unit_tests_}" "$program" "$avx2" "$avx512"
    done
done

panicked=$work/boot-panic
# Judged by what ended Bochs, not by the time it took: the limit is only
# there for a guest that hangs.
if ! grep -q 'Kernel panic' "$panicked/console.txt"; then
    fail "a guest without its first process did not panic (see $panicked)"
elif ! grep -q 'exception with no resolution' "$panicked/bochs.log"; then
    fail "a guest that panics did not end its boot by its reboot (see $panicked)"
else
    ok "a guest that panics ends its boot"
fi

summary "AVX-512 under Bochs"
