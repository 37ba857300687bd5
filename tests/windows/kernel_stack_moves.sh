#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Shows that the kernels' code in one Windows build moves no 32- or 64-byte
# vector to or from the stack with an aligned move. MinGW-w64's 64-bit GCC
# does not align the stack for such vectors (the Windows ABI gives 16 bytes,
# and GCC cannot realign a frame there), so an aligned spill faults on about
# every other call; 32-bit Windows gives only 4 bytes. The kernels keep their
# vectors in registers, and this toolchain spills with unaligned moves; this
# check fails when either stops being so.
#
# First the check is shown to see such a move, in a line assembled for the
# build's target; then every object compiled from a kernel's file (the
# program's and the benchmark's candidates) is disassembled and searched.
#
# Usage: tests/windows/kernel_stack_moves.sh TRIPLE BUILD-DIR
#   TRIPLE: x86_64-w64-mingw32 or i686-w64-mingw32, the tools' prefix
set -euo pipefail

triple=$1
build=$2

# The aligned moves, of a YMM or ZMM register, from or to an address made
# from the stack or frame pointer (AT&T syntax, as objdump writes it).
aligned_move='\bv?mov(aps|apd|dqa|dqa32|dqa64|ntps|ntpd|ntdq|ntdqa)\b'
vector='%[yz]mm[0-9]+'
stack='\(%[re](sp|bp)[,)]'

aligned_stack_moves() {  # object
    "$triple-objdump" -d --no-show-raw-insn "$1" | grep -E "$aligned_move" | grep -E "$vector" | grep -E "$stack" ||
        true
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

case $triple in
x86_64-*) stack_pointer=rsp ;;
*) stack_pointer=esp ;;
esac
printf 'vmovdqa %%ymm1, 0x20(%%%s)\nvmovdqa64 0x40(%%%s), %%zmm2\nvmovdqu %%ymm3, (%%%s)\n' \
    "$stack_pointer" "$stack_pointer" "$stack_pointer" >"$scratch/fixture.s"
"$triple-as" -o "$scratch/fixture.o" "$scratch/fixture.s"
found=$(aligned_stack_moves "$scratch/fixture.o" | wc -l)
if ((found != 2)); then
    echo "the check found $found of the fixture's 2 aligned moves to and from the stack" >&2
    exit 1
fi

mapfile -t objects < <(find "$build" -name 'kernel_*.cpp.obj' -o -name 'candidate_kernels_*.cpp.obj' | sort)
if ((${#objects[@]} == 0)); then
    echo "no kernel objects under $build" >&2
    exit 1
fi
status=0
for object in "${objects[@]}"; do
    moves=$(aligned_stack_moves "$object")
    if [[ -n $moves ]]; then
        echo "aligned vector moves on the stack in ${object#"$build"/}:" >&2
        echo "$moves" >&2
        status=1
    else
        echo "none in ${object#"$build"/}"
    fi
done
exit $status
