#!/usr/bin/env bash
# Builds fatores and runs every test: the unit tables, the batch runs and the
# runs in a pseudo-terminal. Installs what the tests need first (Debian
# packages, when run as root) and exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

# Installs the Debian packages named that are missing.
install_missing() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "check: missing packages: ${missing[*]} (run as root to install them)" >&2
        return 1
    fi
    echo "check: installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

install_missing cmake g++ make pkg-config libgtest-dev libvterm-dev libreadline-dev

jobs=$(nproc)
echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The manual page, the install tree and the Debian package made from build/.
bash tests/package/check.sh build

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then a bounded run of each fuzz target.
bash tests/sanitize.sh
bash tests/fuzz/run.sh

# The Windows program, cross-built for 32 and 64 bits and run under Wine;
# it says what it skipped when the cross tools cannot be installed.
bash tests/windows/check.sh

# The program cross-built for 64-bit ARM Linux and run under qemu-aarch64;
# it says what it skipped when the cross tools cannot be installed.
bash tests/aarch64/check.sh
