# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by tests/cross/check.sh; tests/cross/readline_reach_test.sh runs
# it against release files and apt's answers of its own.

# Why apt cannot give libreadline-dev:ARCH here, when the release files it
# holds already tell, before the architecture is added: adding it costs an
# update of every package list (most of a minute of a processor), and it is
# taken away again when it brings nothing, so a machine would pay that on
# every run. Two reasons are told that way:
#   - no suite here carries the architecture at all;
#   - the C library installed here, and the newer one apt would upgrade it
#     to, come only from suites that do not carry it (a security update
#     published for fewer architectures than the release), and multiarch
#     needs one version of libc6 on all of them.
# Prints nothing when neither holds, and the install is tried.
readline_out_of_reach() {  # arch
    local arch=$1 lists release suite archs origins carried=() codenames=()
    eval "$(apt-config shell lists Dir::State::lists/d 2>/dev/null)" || return 0
    declare -A archs_of=()
    for release in "${lists:-/var/lib/apt/lists/}"*_InRelease "${lists:-/var/lib/apt/lists/}"*_Release; do
        [[ -f $release ]] || continue
        archs=$(sed -n 's/^Architectures: //p' "$release")
        while read -r suite; do
            archs_of[$suite]="${archs_of[$suite]:-} $archs"
        done < <(sed -n 's/^\(Suite\|Codename\): //p' "$release")
        [[ " $archs " != *" $arch "* ]] || carried+=("$release")
        codenames+=("$(sed -n 's/^Codename: //p' "$release")")
    done
    ((${#archs_of[@]} > 0)) || return 0
    if ((${#carried[@]} == 0)); then
        echo "Debian's archive here carries no $arch (suites: $(printf '%s\n' "${codenames[@]}" | sort -u | paste -sd' ' -))"
        return
    fi
    # The suites the installed version of libc6 comes from, from the lines
    # under its "***" in apt-cache policy's version table, and those of the
    # candidate, when it is newer: apt upgrades libc6 to it if the target's
    # Readline needs that. In the C locale: apt translates its words.
    local native own
    native=$(dpkg --print-architecture)
    own=$(dpkg-query -W -f='${Version}' "libc6:$native" 2>/dev/null) || return 0
    origins=$(LC_ALL=C apt-cache policy "libc6:$native" 2>/dev/null | awk '
        /^  Candidate: / { candidate = $2; next }
        /^ \*\*\* / { mine = 1; next }
        /^     [^ ]/ { mine = ($1 == candidate); next }
        mine && $2 ~ /:\/\// { split($3, dist, "/"); print dist[1] }' | sort -u)
    [[ -n $origins ]] || return 0
    for suite in $origins; do
        [[ " ${archs_of[$suite]:-} " != *" $arch "* ]] || return 0
    done
    echo "libreadline-dev:$arch cannot be installed beside this machine's libc6 $own, which only $(paste -sd' ' - <<<"$origins") has, and that carries no $arch (multiarch needs one version)"
}
