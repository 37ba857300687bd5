#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What readline_out_of_reach (tests/cross/readline_reach.sh) makes of the
# release files apt holds and of apt-cache policy's answer for libc6, each
# case a machine of its own: its release files in a lists folder, and
# apt-config, dpkg, dpkg-query and apt-cache stand-ins on PATH that answer
# for it. An architecture out of reach must be told with its reason; one
# that an install could bring must not be. apt-cache's stand-in speaks
# German unless the locale is C, as apt does on a machine set up in German.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=tests/cross/readline_reach.sh
source "$repo/tests/cross/readline_reach.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cat >"$work/bin/apt-config" <<'STUB'
#!/bin/sh
echo "lists='$MACHINE/lists/'"
STUB
cat >"$work/bin/dpkg" <<'STUB'
#!/bin/sh
[ "$1" = --print-architecture ] && echo amd64
STUB
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
cat "$MACHINE/installed"
STUB
cat >"$work/bin/apt-cache" <<'STUB'
#!/bin/sh
case ${LC_ALL:-${LC_MESSAGES:-${LANG:-C}}} in
C | C.* | POSIX) cat "$MACHINE/policy" ;;
*) sed 's/Installed:/Installiert:          /; s/Candidate:/Installationskandidat:/; s/Version table:/Versionstabelle:/' "$MACHINE/policy" ;;
esac
STUB
chmod +x "$work/bin/"*

# release NAME SUITE CODENAME ARCH...: a release file in the lists folder
# (NAME ends in _InRelease, or _Release for a mirror without InRelease).
release() {
    local name=$1 suite=$2 codename=$3
    shift 3
    printf 'Origin: Debian\nSuite: %s\nCodename: %s\nArchitectures: %s\nComponents: main\n' \
        "$suite" "$codename" "$*" >"$MACHINE/lists/$name"
}
# policy INSTALLED CANDIDATE, then "VERSION SUITE..." lines, newest first:
# libc6's installed version and apt-cache policy's table for it.
policy() {
    local installed=$1 candidate=$2 line version suite
    shift 2
    printf '%s' "$installed" >"$MACHINE/installed"
    {
        printf 'libc6:\n  Installed: %s\n  Candidate: %s\n  Version table:\n' "$installed" "$candidate"
        for line in "$@"; do
            read -r version suites <<<"$line"
            if [[ $version == "$installed" ]]; then printf ' *** %s 500\n' "$version"; else printf '     %s 500\n' "$version"; fi
            for suite in $suites; do
                printf '        500 http://deb.debian.org/debian %s/main amd64 Packages\n' "$suite"
            done
            [[ $version != "$installed" ]] || printf '        100 /var/lib/dpkg/status\n'
        done
    } >"$MACHINE/policy"
}
machine() {  # name
    MACHINE=$work/$1
    export MACHINE
    mkdir -p "$MACHINE/lists"
}

bookworm_all="all amd64 arm64 armel armhf i386 mips64el mipsel ppc64el s390x"
trixie_all="all amd64 arm64 armel armhf i386 ppc64el riscv64 s390x"

machine bookworm_security_short
release deb.debian.org_debian_dists_bookworm_InRelease oldstable bookworm "$bookworm_all"
release deb.debian.org_debian-security_dists_bookworm-security_InRelease oldstable-security bookworm-security amd64 arm64 armhf i386 ppc64el
policy 2.36-9+deb12u15 2.36-9+deb12u15 "2.36-9+deb12u15 bookworm-security" "2.36-9+deb12u14 bookworm"

machine bookworm_main_only
release deb.debian.org_debian_dists_bookworm_InRelease oldstable bookworm "$bookworm_all"
release deb.debian.org_debian-security_dists_bookworm-security_InRelease oldstable-security bookworm-security amd64 arm64 armhf i386 ppc64el
policy 2.36-9+deb12u14 2.36-9+deb12u14 "2.36-9+deb12u14 bookworm"

# The installed libc6 only in the security suite, which lacks armel, and a
# newer one in the release, which has it: apt upgrades libc6 to give
# libreadline-dev:armel.
machine bookworm_upgrade_pending
release deb.debian.org_debian_dists_bookworm_InRelease oldstable bookworm "$bookworm_all"
release deb.debian.org_debian-security_dists_bookworm-security_InRelease oldstable-security bookworm-security amd64 arm64 armhf i386 ppc64el
policy 2.36-9+deb12u15 2.36-9+deb12u16 "2.36-9+deb12u16 bookworm" "2.36-9+deb12u15 bookworm-security"

machine bookworm_release_without_inrelease
release mirror.example_debian_dists_bookworm_Release stable bookworm "$bookworm_all"
policy 2.36-9+deb12u14 2.36-9+deb12u14 "2.36-9+deb12u14 bookworm"

machine trixie
release deb.debian.org_debian_dists_trixie_InRelease stable trixie "$trixie_all"
release deb.debian.org_debian-security_dists_trixie-security_InRelease stable-security trixie-security "$trixie_all"
policy 2.41-12 2.41-12 "2.41-12 trixie"

machine fresh
policy 2.36-9+deb12u14 2.36-9+deb12u14

# machine arch locale expected: the reason told starts with EXPECTED; empty
# when the install must be tried.
cases=(
    "bookworm_security_short riscv64 C Debian's archive here carries no riscv64 (suites: bookworm bookworm-security)"
    "bookworm_security_short armel C libreadline-dev:armel cannot be installed beside this machine's libc6 2.36-9+deb12u15"
    "bookworm_security_short s390x de_DE.UTF-8 libreadline-dev:s390x cannot be installed beside this machine's libc6 2.36-9+deb12u15"
    "bookworm_security_short arm64 C "
    "bookworm_main_only armel C "
    "bookworm_main_only riscv64 C Debian's archive here carries no riscv64"
    "bookworm_upgrade_pending armel C "
    "bookworm_upgrade_pending armel de_DE.UTF-8 "
    "bookworm_upgrade_pending mips64el pt_BR.UTF-8 "
    "bookworm_release_without_inrelease riscv64 C Debian's archive here carries no riscv64 (suites: bookworm)"
    "bookworm_release_without_inrelease armel C "
    "trixie riscv64 C "
    "trixie mips64el de_DE.UTF-8 Debian's archive here carries no mips64el (suites: trixie trixie-security)"
    "fresh riscv64 C "
)
failures=0
for case in "${cases[@]}"; do
    read -r name arch locale expected <<<"$case"
    MACHINE=$work/$name
    told=$(PATH="$work/bin:$PATH" LANG=$locale LC_ALL="" readline_out_of_reach "$arch")
    if [[ -z $expected && -n $told ]] || [[ -n $expected && $told != "$expected"* ]]; then
        echo "FAIL: $name, $arch, $locale: told '$told'; expected '${expected:-nothing: the install tried}'"
        failures=$((failures + 1))
    fi
done
((failures == 0)) || exit 1
echo "readline_out_of_reach: ${#cases[@]} machines and architectures as expected"
