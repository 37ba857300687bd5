#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build of fatores fed from a pipe, with its output in a file and
# no console at all: the exact transcript, with CR LF line ends, lone
# carriage returns read as blanks, the read failures, Ctrl+Z ending the
# input, an unwritable output, and the key wait failing without a console;
# and started by another program without a console window, with its window
# hidden (under Xvfb), in a pseudo console, with its output a pipe whose
# reader left, or fed through a pipe kept open or a message-mode pipe.
#
# Usage: batch_test.sh WINE_LOADER BUILD_DIR   (WINEPREFIX set)
set -euo pipefail

wine_loader=$1
fatores_exe=$2/fatores.exe
key_probe_exe=$2/tests/windows/key_probe.exe
start_probe_exe=$2/tests/windows/start_probe.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=tests/support/transcript.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/transcript.sh"
# shellcheck source=tests/support/run_batch.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/run_batch.sh"

# The transcript's pieces, with line feeds as the program writes them.
prompt=$transcript_prompt
invalid=$transcript_invalid
out_of_range=$transcript_out_of_range
result_12=$(transcript_result 12 2 2 3)
result_7=$(transcript_result 7 7)
result_9=$(transcript_result 9 3 3)
result_minus_16=$(transcript_result -16)
result_min=$(transcript_result -2147483648)

# Runs a program without a console (new session, no terminal on any handle).
run_without_console() {  # program input-file output-file error-file
    run_batch "$2" "$3" "$4" "$wine_loader" "$1"
}
run_fatores() { run_without_console "$fatores_exe" "$@"; }

steps_scope="batch"
# shellcheck source=tests/steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/../steps.sh"

# check NAME INPUT EXPECTED_TRANSCRIPT: exit status 0, the output file holds
# exactly the transcript with CR LF line ends, nothing on standard error.
check() {
    printf '%s' "$2" >"$work/in"
    judge "$1" "$3"
}

# check_bytes NAME INPUT EXPECTED_TRANSCRIPT: the same, with INPUT in
# printf's \xHH escapes, for input with NUL bytes.
check_bytes() {
    printf '%b' "$2" >"$work/in"
    judge "$1" "$3"
}

# judge NAME EXPECTED_TRANSCRIPT: runs the program on $work/in.
judge() {
    local name=$1 expected=$2
    with_crlf "$expected" >"$work/expected"
    local status
    status=$(run_fatores "$work/in" "$work/out" "$work/err")
    if [[ $status != 0 ]]; then
        fail "$name: exit status $status"
    elif ! cmp -s "$work/out" "$work/expected"; then
        fail "$name: transcript differs (expected, then got):"
        od -c "$work/expected" | tail -n 8 >&2
        od -c "$work/out" | tail -n 8 >&2
    elif [[ -s $work/err ]]; then
        fail "$name: wrote to standard error: $(cat "$work/err")"
    else
        ok "$name"
    fi
}

check "cycles with 12 and 7, zero ends" $'12\n7\n0\n' "$prompt$result_12$prompt$result_7$prompt"
check "input with CR LF line ends" $'12\r\n7\r\n0\r\n' "$prompt$result_12$prompt$result_7$prompt"
check "lone carriage returns separate numbers" $'12\r7\r0\r' "$prompt$result_12$prompt$result_7$prompt"
check "a carriage return at the very end" $'9\r' "$prompt$result_9$prompt"
check "a token without a number, an out-of-range number" $'abc\n99999999999\n-0x10\n0\n' \
    "$prompt$invalid$prompt$out_of_range$prompt$result_minus_16$prompt"
check "the most negative number" $'-2147483648 0' "$prompt$result_min$prompt"
check "end of input ends like zero" $'9' "$prompt$result_9$prompt"
check "Ctrl+Z ends the input" $'12\n9\x1a7\n' "$prompt$result_12$prompt$result_9$prompt"
check "Ctrl+Z at the start" $'\x1a12\n' "$prompt"
check "input ending where a digit is required" $'0x' "$prompt$invalid"
# Byte-order marks at the start, as Notepad and PowerShell write files: the
# UTF-8 mark is skipped; UTF-16 of either byte order is read as text, its
# CR LF and Ctrl+Z folded as in any text. Later, the same bytes are read as
# any others.
check "a UTF-8 mark at the start" $'\xEF\xBB\xBF12\r\n0\r\n' "$prompt$result_12$prompt"
check_bytes "UTF-16LE after its mark" '\xFF\xFE1\x002\x00\r\x00\n\x007\x00\r\x00\n\x000\x00\r\x00\n\x00' \
    "$prompt$result_12$prompt$result_7$prompt"
check_bytes "UTF-16BE after its mark, Ctrl+Z ending it" '\xFE\xFF\x009\x00\x1a\x007' "$prompt$result_9$prompt"
check "a UTF-8 mark later" $'7 \xEF\xBB\xBF 12 0' "$prompt$result_7$prompt$invalid$prompt$result_12$prompt"

# Output that cannot be written: exit status 1 and a line on standard error.
printf '12\n0\n' >"$work/in"
status=$(run_fatores "$work/in" /dev/full "$work/err")
if [[ $status == 1 ]] && grep -qF "$transcript_lost_output" "$work/err"; then
    ok "unwritable output"
else
    fail "unwritable output: exit status $status, standard error: $(cat "$work/err")"
fi

# Without a console the key wait cannot read a key: it returns -1 at once.
status=$(run_without_console "$key_probe_exe" /dev/null "$work/out" "$work/err")
if [[ $status == 0 ]] && [[ $(cat "$work/out") == $'pronto\r\ncodigo -1\r' ]]; then
    ok "no console, no key"
else
    fail "no console, no key: exit status $status, output: $(od -c "$work/out")"
fi

# started HOW NAME EXPECTED_TRANSCRIPT STEP...: fatores started by another
# program (start_probe) without a console window, detached or in a pseudo
# console, talked to through pipes: exit status 0 and exactly the transcript.
# The probe runs under the command in the array start_under, if any.
start_under=()
started() {
    local how=$1 name=$2 expected=$3
    shift 3
    with_crlf "$expected" >"$work/expected"
    local status
    status=$(run_batch_seconds=300 run_batch /dev/null "$work/out" "$work/err" \
        "${start_under[@]}" "$wine_loader" "$start_probe_exe" "$how" "$fatores_exe" "$@")
    if [[ $status != 0 ]]; then
        fail "$name: exit status $status; $(cat "$work/err")"
    elif ! cmp -s "$work/out" "$work/expected"; then
        fail "$name: transcript differs (expected, then got):"
        od -c "$work/expected" | tail -n 8 >&2
        od -c "$work/out" | tail -n 8 >&2
    else
        ok "$name"
    fi
}

# A console without a window (CREATE_NO_WINDOW) has nobody to press a key:
# no key wait, no clear, the dialogue runs straight through.
started --no-window "started without a console window" "$prompt$result_12$prompt$result_7$prompt" \
    'send:12\n7\n0\n' close
# Nor has a console made hidden for the program alone (PowerShell's
# Start-Process -WindowStyle Hidden, VBScript's Run with 0): it has a window,
# but nobody sees it. Wine makes a console window only with an X display, so
# this runs under Xvfb. The prefix's Wine processes are let end first, as a
# desktop that Wine started without a display would keep giving consoles no
# window, and again before the display goes, as a process still drawing on
# it would die with it.
wineserver=$(dirname "$wine_loader")/wineserver
if command -v xvfb-run >/dev/null && command -v xauth >/dev/null; then
    # The inner shell expands its own arguments: the wineserver, then the
    # probe's command line.
    # shellcheck disable=SC2016
    start_under=(xvfb-run -a bash -c '"$1" -w; status=0; "${@:2}" || status=$?; "$1" -w; exit "$status"'
        under_x "$wineserver")
    started --hidden-window "started with its console window hidden" "$prompt$result_12$prompt$result_7$prompt" \
        'send:12\n7\n0\n' close
    start_under=()
else
    note_skip "started with its console window hidden: Xvfb could not be installed"
fi
# A pseudo console (Windows Terminal, ssh) is a console all the same: the
# key typed there ends the key wait and is not read as a number. Only the
# transcript goes to a pipe.
started --pseudo-console "in a pseudo console, a key ends the wait" "$prompt$result_12$prompt" \
    'send:12\r' "await:$(transcript_summary 12 2 2 3)" 'send:x' "await:$transcript_exit_hint" 'send:0\r'
# A pipe that sends "12\r" and stays open: the CR ends the number at once.
# The LF that follows it in the next write is dropped, and "0\r" ends the
# program while the pipe is still open.
started --detached "a carriage return ending a write to a pipe kept open" "$prompt$result_12$prompt" \
    'send:12\r' "await:$(transcript_summary 12 2 2 3)" 'send:\n0\r'
# Standard output a pipe whose reader has left (`fatores | more`, once more
# is quit): the first write that fails ends the program, with exit status 1
# and the line on standard error, although its input is still open.
status=$(run_batch_seconds=300 run_batch /dev/null "$work/out" "$work/err" \
    "$wine_loader" "$start_probe_exe" --reader-gone "$fatores_exe" 'send:12\n')
if [[ $status == 1 ]] && [[ $(grep -cF "$transcript_lost_output" "$work/err") == 1 ]]; then
    ok "output to a pipe whose reader left"
else
    fail "output to a pipe whose reader left: exit status $status, standard error: $(cat "$work/err")"
fi
# A named pipe read in message mode: a message longer than one read comes
# in parts, each read but the last failing with ERROR_MORE_DATA. The parts
# are the input all the same.
started --message-pipe "a message longer than one read from a message-mode pipe" "$prompt$result_12$prompt" \
    "send:$(printf '%9000s' '')12\n0\n" close

all_passed
