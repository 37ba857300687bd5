# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the test scripts that run the built program (or a probe that
# starts it) as a batch job, as the C++ tests' run_batch does: their one way
# of starting it without a terminal.
#
#   run_batch INPUT OUTPUT ERRORS COMMAND...
#       runs COMMAND in a session of its own (setsid -w: no controlling
#       terminal, and so under Wine no console), its standard input read
#       from INPUT, its standard output and error written to OUTPUT and
#       ERRORS (files, or a process substitution for a pipe), and prints its
#       exit status. COMMAND is the program's whole command line: the Wine
#       loader or the emulator first, where one runs it.
#
#       A command that hangs is ended after run_batch_seconds (120 unless
#       set; 0: no limit, for the long runs under an emulator), with status
#       124, so that one hang fails its check instead of the whole stage.

run_batch_seconds=${run_batch_seconds:-120}

run_batch() {  # input output errors command...
    local input=$1 output=$2 errors=$3 status=0
    shift 3
    timeout "$run_batch_seconds" setsid -w "$@" <"$input" >"$output" 2>"$errors" || status=$?
    echo "$status"
}
