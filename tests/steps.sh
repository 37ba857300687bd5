# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the test stages that keep count of their own checks (the
# package checks, the Windows check, the cross check and each of its
# architectures): a line at once for each check, and at the end either a
# summary of what passed, what was skipped and why, what failed, or just
# the status.
#
#   ok TEXT                 a check that passed:   "ok   TEXT"
#   fail TEXT               a check that failed:   "FAIL TEXT" (on standard error)
#   note_skip TEXT          a check that could not run, and why: "skip TEXT"
#   step LABEL COMMAND...   "---- LABEL", then runs COMMAND, which passes or
#                           fails as LABEL
#   summary HEADING         "==== HEADING", then a line for each check
#                           ("passed:  ", "skipped: ", "FAILED:  "); fails if
#                           any failed
#   all_passed              fails if any check failed
#
# steps_scope, when set, comes before each TEXT of a line at once
# ("package" gives "ok   package: TEXT"). The arrays passed, skipped and
# failed hold the checks; a stage may add to them what it printed itself.

steps_scope=${steps_scope:-}
skipped=()
passed=()
failed=()

steps_line() { echo "$1 ${steps_scope:+$steps_scope: }$2"; }

ok() { steps_line "ok  " "$1"; passed+=("$1"); }
fail() { steps_line FAIL "$1" >&2; failed+=("$1"); }
note_skip() { steps_line skip "$1"; skipped+=("$1"); }

step() {
    local label=$1
    shift
    echo "---- $label"
    if "$@"; then passed+=("$label"); else failed+=("$label"); fi
}

all_passed() { ((${#failed[@]} == 0)); }

summary() {
    echo "==== $1"
    local item
    for item in "${passed[@]}"; do echo "passed:  $item"; done
    for item in "${skipped[@]}"; do echo "skipped: $item"; done
    for item in "${failed[@]}"; do echo "FAILED:  $item"; done
    all_passed
}
