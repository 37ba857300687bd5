# shellcheck shell=bash
# Sourced by the test stages that run steps of their own and sum them up at
# the end (the Windows check, and each architecture of the cross check):
# what passed, what was skipped and why, what failed.
#
#   note_skip TEXT          a step that could not run, and why
#   step LABEL COMMAND...   runs COMMAND; its outcome goes into the summary
#   summary HEADING         prints the summary; fails if any step failed

skipped=()
passed=()
failed=()

note_skip() { echo "SKIPPED: $1"; skipped+=("$1"); }

step() {
    local label=$1
    shift
    echo "---- $label"
    if "$@"; then passed+=("$label"); else failed+=("$label"); fi
}

summary() {
    echo "==== $1"
    local item
    for item in "${passed[@]}"; do echo "passed:  $item"; done
    for item in "${skipped[@]}"; do echo "skipped: $item"; done
    for item in "${failed[@]}"; do echo "FAILED:  $item"; done
    ((${#failed[@]} == 0))
}
