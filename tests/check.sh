#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds fatores and runs every test: the unit tables, the batch runs and the
# runs in a pseudo-terminal, built with g++ and with clang++, then the static
# checks. Installs what the tests need first (Debian packages, when run as
# root) and exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=tests/install_missing.sh
source tests/install_missing.sh

install_missing cmake g++ make pkg-config libgtest-dev libvterm-dev libreadline-dev locales

jobs=$(nproc)
echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DFATORES_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
# In an environment such as a user's own (a ~/.inputrc of vi editing and the
# mode shown in the prompt, COLUMNS and LINES exported), which must decide
# no test; and the run must leave nothing in its temporary folder.
bash tests/support/in_a_users_environment.sh ctest --test-dir build --output-on-failure -j "$jobs"

# The program without Readline reads the terminal's own line mode: the same
# suite, its terminal tests expecting that. Built without terminfo too, so
# that the clear's own table of terminals is tested.
echo "== build and test without Readline"
cmake -S . -B build-plain -DCMAKE_BUILD_TYPE=Release -DFATORES_WERROR=ON -DFATORES_READLINE=OFF \
    -DFATORES_TERMINFO=OFF -DFATORES_BENCH=OFF >/dev/null
cmake --build build-plain -j "$jobs"
ctest --test-dir build-plain --output-on-failure -j "$jobs"

# The manual page, the install tree and the Debian package made from build/.
bash tests/package/check.sh build

# The same suite built with clang++, also with warnings as errors.
bash tests/clang.sh

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then a bounded run of each fuzz target.
bash tests/sanitize.sh
bash tests/fuzz/run.sh

# What the cross builds' check reads from apt's release files to tell a
# target's Readline out of reach, on machines of its own (a second or so).
bash tests/cross/readline_reach_test.sh
# The Windows stage's group ends when the run is killed without its trap.
bash tests/support/stage_beside_test.sh

# The Windows program, cross-built for 32 and 64 bits and run under Wine,
# and the program cross-built for Linux on each of Debian's release
# architectures and riscv64, run under QEMU (i386 natively where it can);
# each says what it skipped when its cross tools cannot be installed. They
# run side by side: a third of the Windows stage is spent waiting on Wine,
# time the Linux builds fill. The Windows stage's report follows theirs.
#
# The Windows stage is a process group of its own (set -m), ended whole when
# the run ends before it (an interrupt, a kill, a failure), so that none of
# its processes goes on alone; when the run is killed without its trap
# running (SIGKILL), the group ends itself (tests/support/stage_beside.sh).
windows_log=$(mktemp)
windows_stage=""
trap '[[ -z $windows_stage ]] || kill -TERM -- "-$windows_stage" 2>/dev/null; rm -f "$windows_log"' EXIT
set -m
bash tests/support/stage_beside.sh "$$" bash tests/windows/check.sh </dev/null >"$windows_log" 2>&1 &
windows_stage=$!
set +m
cross_status=0
bash tests/cross/check.sh || cross_status=$?
windows_status=0
wait "$windows_stage" || windows_status=$?
windows_stage=""
cat "$windows_log"
((windows_status == 0 && cross_status == 0))

# Layout, clang-tidy and shellcheck, last: a slip in layout must not keep
# the tests above from running.
bash tests/lint.sh
