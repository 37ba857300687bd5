#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Usage: stage_beside.sh RUN COMMAND...
#
# Runs COMMAND, a stage that tests/check.sh starts beside another as a
# process group of its own, and exits with its status. The run (process
# RUN, this one's parent) ends the group from its EXIT trap when it ends
# first; killed with SIGKILL, often the whole process group of the run at
# once (a CI job's timeout), it runs no trap, and this group would go on
# alone. So this process looks every second whether RUN is still its
# parent, and ends its group when not.
set -uo pipefail
run=$1
shift
parent_of_this() {
    local _pid _comm _state parent
    read -r _pid _comm _state parent _ </proc/$$/stat 2>/dev/null && echo "$parent"
}
"$@" &
stage=$!
if [[ $(parent_of_this) == "$run" ]]; then
    while kill -0 "$stage" 2>/dev/null; do
        [[ $(parent_of_this) == "$run" ]] || kill -TERM 0
        sleep 1
    done
fi
wait "$stage"
