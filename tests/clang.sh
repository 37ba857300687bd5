#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole suite built with clang++ into build-clang/, warnings as errors,
# and run: the code must build clean with both compilers the project names.
# Installs what it lacks first (Debian packages, when run as root).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tests/install_missing.sh
source tests/install_missing.sh

install_missing cmake make pkg-config clang libgtest-dev libvterm-dev libreadline-dev locales

jobs=$(nproc)
echo "== clang++ build and test"
cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DFATORES_WERROR=ON >/dev/null
cmake --build build-clang -j "$jobs"
ctest --test-dir build-clang --output-on-failure -j "$jobs"
