# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the test scripts, which run on fresh Debian machines as root.
#
# install_missing PACKAGE...
#     installs those of the Debian packages named that are not installed
#     yet, in one apt-get call; when that call fails, each alone, so that one
#     the archive cannot give keeps none of the others out. A package of
#     another architecture (libreadline-dev:arm64, wine32:i386) has that
#     architecture added to dpkg first; taking it away again is the caller's
#     business. The package lists are updated once, and again after an
#     architecture was added.
#
#     Returns 0 when every package named is installed, 1 otherwise, with a
#     line saying which could not be: a stage that can do without them goes
#     on (install_missing ... || ...), one that cannot stops under set -e.
#     Without root or apt-get nothing is installed, and the line says so.
#
#     Stages that run side by side may both install: each call holds a lock
#     on apt's cache folder (flock, which apt itself never takes there) from
#     its first apt-get to its last, since apt-get update cannot wait for
#     the lock of another update as apt-get install waits for dpkg's.
#
# install_missing_locked COMMAND...
#     runs COMMAND holding that lock, for a caller whose own steps around
#     install_missing must not interleave with another stage's install (the
#     cross builds read dpkg's architectures before and take away those that
#     brought nothing after: between the two, the Windows stage could find
#     i386 there, and lose it while installing wine32:i386). install_missing
#     called from COMMAND does not take the lock again.

install_missing_lists=""  # the architectures of the last update
install_missing_lock_held=""  # set while install_missing_locked holds the lock

install_missing_locked() {  # command...
    if [[ -n $install_missing_lock_held ]]; then
        "$@"
        return
    fi
    local lock="" status=0
    { exec {lock}</var/cache/apt && flock "$lock"; } 2>/dev/null || true
    install_missing_lock_held=1
    "$@" || status=$?
    install_missing_lock_held=""
    [[ -z $lock ]] || exec {lock}<&-
    return $status
}

install_missing_is_installed() {  # package
    [[ $(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true) == *"install ok installed"* ]]
}

install_missing_apt() {
    # Waits for another apt-get to finish rather than failing on its lock.
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -qq "$@"
}

install_missing() {
    local missing=() package arch
    for package in "$@"; do
        install_missing_is_installed "$package" || missing+=("$package")
    done
    ((${#missing[@]} > 0)) || return 0
    if [[ $(id -u) != 0 ]] || ! command -v apt-get >/dev/null; then
        echo "cannot install ${missing[*]}: not root, or no apt-get (run as root to install them)" >&2
        return 1
    fi
    echo "installing ${missing[*]}"
    local lock=""
    if [[ -z $install_missing_lock_held ]]; then
        { exec {lock}</var/cache/apt && flock "$lock"; } 2>/dev/null || true
    fi
    for package in "${missing[@]}"; do
        [[ $package == *:* ]] || continue
        arch=${package##*:}
        if [[ $arch != "$(dpkg --print-architecture)" ]] && ! grep -qx "$arch" < <(dpkg --print-foreign-architectures); then
            dpkg --add-architecture "$arch" || true
        fi
    done
    local lists
    lists="$(dpkg --print-architecture) $(dpkg --print-foreign-architectures | tr '\n' ' ')"
    if [[ $lists != "$install_missing_lists" ]]; then
        install_missing_apt update && install_missing_lists=$lists
    fi
    local log
    log=$(mktemp)
    if ! install_missing_apt install -y --no-install-recommends "${missing[@]}" >"$log" 2>&1; then
        for package in "${missing[@]}"; do
            install_missing_apt install -y --no-install-recommends "$package" >>"$log" 2>&1 || true
        done
    fi
    local not_installed=()
    for package in "${missing[@]}"; do
        install_missing_is_installed "$package" || not_installed+=("$package")
    done
    if ((${#not_installed[@]} > 0)); then
        echo "could not install ${not_installed[*]}; apt-get said:" >&2
        grep -E '^(E|W):' "$log" | tail -n 5 >&2 || true
    fi
    rm -f "$log"
    [[ -z $lock ]] || exec {lock}<&-
    ((${#not_installed[@]} == 0))
}
