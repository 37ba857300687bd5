#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs COMMAND (a test suite) in an environment such as a user's own may be,
# which no test may depend on, and fails when the run leaves a file in the
# temporary folder:
#   - HOME a folder of the run's own, whose .inputrc shows the editing mode
#     before the prompt and edits in vi mode; INPUTRC unset, so that
#     Readline reads that file unless the tests name one of their own;
#   - COLUMNS and LINES exported, as Emacs' compile and shell buffers do;
#   - TERM=dumb;
#   - TMPDIR an empty folder of the run's own. As root, the run also gets a
#     /tmp of its own (an empty tmpfs in a mount namespace of its own), so
#     that a file written to /tmp by name, TMPDIR ignored, shows too.
# Exits with the command's status, or 1 when it passed and left files.
#
# Usage: tests/support/in_a_users_environment.sh COMMAND...
set -euo pipefail

# A /tmp of its own needs root and unshare.
if [[ ${FATORES_OWN_TMP:-} != inside ]] && ((EUID == 0)) && unshare --mount true 2>/dev/null; then
    exec env FATORES_OWN_TMP=inside unshare --mount --propagation private bash "$0" "$@"
fi
own_tmp=false
here=$(pwd -P)
kept_top=""
if [[ ${FATORES_OWN_TMP:-} == inside ]]; then
    unset FATORES_OWN_TMP
    # A checkout under /tmp (a CI runner's) would be hidden by the new one:
    # it is held open, and mounted again at its path there.
    if [[ $here/ == /tmp/* ]]; then
        exec {kept}<"$here"
        kept_top=${here#/tmp/}
        kept_top=/tmp/${kept_top%%/*}
    fi
    mount -t tmpfs -o mode=1777 fatores-tmp /tmp
    if [[ -n $kept_top ]]; then
        mkdir -p "$here"
        # Not resolved to its name, which now names the new, empty folder.
        mount --no-canonicalize --bind "/proc/self/fd/$kept" "$here"
        exec {kept}<&-
        cd "$here"
    fi
    own_tmp=true
fi

run=$(mktemp -d "$(if $own_tmp; then echo /tmp; else echo "${TMPDIR:-/tmp}"; fi)/fatores-users-environment-XXXXXX")
trap 'rm -rf "$run"' EXIT
# Open to others along the way: a test runs the program as another user,
# with a file in a folder of its own under TMPDIR.
chmod 755 "$run"
mkdir -m 700 "$run/home"
mkdir -m 1777 "$run/tmp"
printf 'set show-mode-in-prompt on\nset editing-mode vi\n' >"$run/home/.inputrc"

status=0
(
    export HOME=$run/home TMPDIR=$run/tmp COLUMNS=20 LINES=5 TERM=dumb
    unset INPUTRC
    exec "$@"
) || status=$?

left=$(
    find "$run/tmp" -mindepth 1 -maxdepth 1 -printf 'TMPDIR/%P\n' | head -n 10
    if $own_tmp; then find /tmp -mindepth 1 -maxdepth 1 ! -path "$run" ! -path "${kept_top:-$run}" | head -n 10; fi
)
if ! $own_tmp; then
    echo "in a user's environment: /tmp itself not watched (it needs root and unshare)"
fi
if [[ -n $left ]]; then
    echo "in a user's environment: the run left in the temporary folder:" >&2
    echo "$left" >&2
    ((status != 0)) || status=1
else
    echo "in a user's environment: nothing left in TMPDIR$($own_tmp && echo ' or /tmp')"
fi
exit "$status"
