#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tests/support/stage_beside.sh: the stage's exit status is its own, and
# when the run that started it is killed with SIGKILL, its whole process
# group at once, the stage's group (here a sleep) ends too.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
bash "$here/stage_beside.sh" "$$" bash -c 'exit 3' || status=$?
((status == 3)) || { echo "FAIL: the stage's status 3 came back as $status"; exit 1; }

# The run: starts the stage as a group of its own, as tests/check.sh does,
# and waits. setsid makes the run a group of its own too, to be killed whole.
# shellcheck disable=SC2016  # expanded by the run's own shell
setsid bash -c 'set -m; bash "$1" "$$" bash -c "echo \$\$ >\"$2/stage\"; exec sleep 300" & wait' run \
    "$here/stage_beside.sh" "$work" </dev/null >/dev/null 2>&1 &
launcher=$!
for _ in $(seq 300); do [[ -s $work/stage ]] && break; sleep 0.1; done
[[ -s $work/stage ]] || { echo "FAIL: the stage did not start"; exit 1; }
stage=$(cat "$work/stage")
run=$(ps -o ppid= -p "$(ps -o ppid= -p "$stage" | tr -d ' ')" | tr -d ' ')
kill -KILL -- "-$run"
wait "$launcher" 2>/dev/null || true
for _ in $(seq 300); do kill -0 "$stage" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$stage" 2>/dev/null; then
    kill -KILL "$stage"
    echo "FAIL: the stage went on 30 s after its run was killed"
    exit 1
fi
echo "stage_beside: the stage's status kept, and its group ended with its run"
