#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build's zip and its command line: builds the zip with CPack,
# checks what it holds (fatores.exe, README.txt and LICENSE.txt with CR LF
# line ends), its checksum line, the same bytes when made in another time
# zone, the program's version information, manifest and PE header (read
# back with the MinGW binutils), the zip and the program built from two
# clones at two paths byte for byte; runs the
# unpacked fatores.exe under Wine on one batch cycle, and with each argument
# case (the exit status, standard output and standard error of each),
# without a console.
#
# Usage: package_check.sh WINE_LOADER BUILD_DIR NAME   (NAME: win32 or win64;
#        WINEPREFIX set to a prefix made with wineboot)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=tests/package/two_clones.sh
source "$repo/tests/package/two_clones.sh"
wine_loader=$1
build=$2
name=$3
export WINEDEBUG=-all
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
steps_scope="package"
# shellcheck source=tests/steps.sh
source "$repo/tests/steps.sh"
# shellcheck source=tests/support/transcript.sh
source "$repo/tests/support/transcript.sh"
# shellcheck source=tests/support/run_batch.sh
source "$repo/tests/support/run_batch.sh"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
zip=fatores-$version-$name.zip

# ---- The zip ----------------------------------------------------------------

rm -f "$build/$zip"
if ! (cd "$build" && cpack -G ZIP >"$work/cpack.log" 2>&1) || [[ ! -f $build/$zip ]]; then
    cat "$work/cpack.log" >&2
    fail "cpack -G ZIP did not write $zip"
    exit 1
fi
(cd "$work" && cmake -E tar xf "$build/$zip")
top=$work/fatores-$version-$name
listing=$(cd "$work" && find "fatores-$version-$name" -type f | sort | tr '\n' ' ')
expected_listing="fatores-$version-$name/LICENSE.txt fatores-$version-$name/README.txt fatores-$version-$name/fatores.exe "
if [[ $listing == "$expected_listing" ]]; then
    ok "$zip holds fatores.exe, README.txt and LICENSE.txt"
else
    fail "$zip holds: $listing"
fi
exe=$top/fatores.exe

# Text files for Windows: every line ends in CR LF, the last one too.
for text in README.txt LICENSE.txt; do
    file=$top/$text
    [[ -f $file ]] || continue
    lines=$(grep -c '' "$file")
    crlf=$(grep -c $'\r$' "$file")
    if [[ $lines -gt 0 && $lines == "$crlf" && $(tail -c 2 "$file" | od -An -c | tr -d ' ') == '\r\n' ]]; then
        ok "$text: $lines lines, each ending in CR LF"
    else
        fail "$text: $crlf of $lines lines end in CR LF"
    fi
done
[[ -f $top/LICENSE.txt ]] && { sed 's/$/\r/' "$repo/LICENSE" | cmp -s - "$top/LICENSE.txt" || fail "LICENSE.txt is not LICENSE"; }
[[ -f $top/README.txt ]] && { grep -q "Version $version"$'\r$' "$top/README.txt" || fail "README.txt does not name version $version"; }

if (cd "$build" && grep -F "  $zip" SHA256SUMS | sha256sum --check --strict --quiet -); then
    ok "SHA256SUMS beside the zip: its line checks"
else
    fail "SHA256SUMS has no matching line for $zip: $(cat "$build/SHA256SUMS" 2>&1)"
fi

# Made again by a packager fourteen hours east of Greenwich (a POSIX TZ,
# which needs no time zone data): the same bytes.
cp "$build/$zip" "$work/first.zip"
if (cd "$build" && TZ=EAST-14 cpack -G ZIP >"$work/cpack-tz.log" 2>&1) && cmp -s "$work/first.zip" "$build/$zip"; then
    ok "$zip made again in another time zone: the same bytes"
else
    fail "$zip made again in another time zone differs: $(zipinfo -v "$build/$zip" 2>&1 | grep -m 1 'DOS date')"
fi

# ---- The program's resources and header -------------------------------------

# The MinGW binutils of this build, named by its objdump.
objdump=$(sed -n 's/^CMAKE_OBJDUMP:FILEPATH=//p' "$build/CMakeCache.txt")
windres=${objdump%objdump}windres
resources=$("$windres" --input "$exe" --output-format rc 2>&1 || true)
resource_faults=()
for value in '"ProductName", "fatores"' "\"ProductVersion\", \"$version\"" "\"FileVersion\", \"$version\"" \
    '"FileDescription", "fatores: ' '"LegalCopyright", "' 'GPL-3.0-or-later' \
    "FILEVERSION ${version//./, }, 0" 'requestedExecutionLevel level=""asInvoker""' \
    'supportedOS Id=""{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}""' 'supportedOS Id=""{35138b9a-5d96-4fbd-8e2d-a2440225f93a}""'; do
    [[ $resources == *"$value"* ]] || resource_faults+=("$value")
done
if ((${#resource_faults[@]} == 0)); then
    ok "fatores.exe: version information ($version, product name, description, license) and manifest (asInvoker, supported OS)"
else
    fail "fatores.exe resources lack: ${resource_faults[*]}; read back: $(head -c 600 <<<"$resources")"
fi
header=$("$objdump" -p "$exe")
wanted=(DYNAMIC_BASE NX_COMPAT)
[[ $name == win64 ]] && wanted+=(HIGH_ENTROPY_VA)
missing_flags=()
for flag in "${wanted[@]}"; do grep -qE "^[[:space:]]+$flag\$" <<<"$header" || missing_flags+=("$flag"); done
# The link writes no time; the strip for the zip writes SOURCE_DATE_EPOCH,
# which cpack took from the last commit.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct 2>/dev/null || cat "$repo/SOURCE_DATE_EPOCH")}
stamp=$(TZ=UTC0 date -u -d "@$epoch" '+%a %b %e %H:%M:%S %Y')
if ((${#missing_flags[@]} == 0)) && [[ $(TZ=UTC0 "$objdump" -p "$exe" | sed -n 's/^Time\/Date[[:space:]]*//p') == "$stamp" ]]; then
    ok "fatores.exe: ${wanted[*]}; header time $stamp, the sources' time"
else
    fail "fatores.exe header: lacks ${missing_flags[*]:-nothing}; $(grep -E '^Time/Date' <<<"$header"), not $stamp"
fi

# ---- Two clones at two paths ------------------------------------------------

# Only in a git checkout of its own (a source archive has no commits to
# clone).
if [[ $(git -C "$repo" rev-parse --show-toplevel 2>/dev/null) == "$repo" ]]; then
    # The committed sources (HEAD), cloned twice at paths of different depth,
    # the program and the zip built in each with SOURCE_DATE_EPOCH unset
    # (two_clones.sh): the same bytes.
    toolchain=$(basename "$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")")
    # shellcheck disable=SC2317  # called by build_in_two_clones
    zip_build() {
        cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE="cmake/$toolchain" -DFATORES_TESTS=OFF -DFATORES_BENCH=OFF \
            >/dev/null && cmake --build build -j4 >/dev/null && (cd build && cpack -G ZIP >/dev/null)
    }
    mkdir -p "$work/clones"
    build_in_two_clones "$repo" "$work/clones" zip_build
    for failure in "${clone_failures[@]}"; do fail "$failure"; done
    if ((${#clones[@]} == 2)); then
        for file in fatores.exe "$zip"; do
            if cmp "${clones[0]}/build/$file" "${clones[1]}/build/$file"; then
                ok "$file from two clones at two paths: the same bytes"
            else
                fail "$file from two clones differs"
            fi
        done
    fi
    rm -rf "$work/clones"
else
    note_skip "the clones: $repo is not a git checkout"
fi

# Runs the unpacked program without a console (a session of its own, no
# terminal on any handle); prints its exit status.
run_exe() {  # input-file output-file error-file arguments...
    local input=$1 output=$2 errors=$3
    shift 3
    run_batch "$input" "$output" "$errors" "$wine_loader" "$exe" "$@"
}

printf '12\n0\n' >"$work/in"
with_crlf "$transcript_prompt$(transcript_result 12 2 2 3)$transcript_prompt" >"$work/expected"
status=$(run_exe "$work/in" "$work/out" "$work/err")
if [[ $status == 0 ]] && cmp -s "$work/out" "$work/expected" && [[ ! -s $work/err ]]; then
    ok "the unpacked fatores.exe decomposes 12 from a pipe"
else
    fail "the unpacked fatores.exe on 12: status $status, output: $(od -c "$work/out" | tail -n 6)"
fi

# ---- The command line -------------------------------------------------------

: >"$work/none"

# check_arguments NAME STATUS EXPECTED_OUT EXPECTED_ERR ARGUMENTS...: the
# streams compared byte for byte, with CR LF line ends.
check_arguments() {
    local label=$1 want_status=$2 want_out=$3 want_err=$4
    shift 4
    with_crlf "$want_out" >"$work/want_out"
    with_crlf "$want_err" >"$work/want_err"
    local status
    status=$(run_exe "$work/none" "$work/out" "$work/err" "$@")
    if [[ $status != "$want_status" ]]; then
        fail "arguments $label: exit status $status, not $want_status; errors: $(cat "$work/err")"
    elif ! cmp -s "$work/out" "$work/want_out"; then
        fail "arguments $label: standard output differs: $(head -c 300 "$work/out" | od -c | head -n 8)"
    elif ! cmp -s "$work/err" "$work/want_err"; then
        fail "arguments $label: standard error differs: $(od -c "$work/err" | head -n 8)"
    else
        ok "arguments $label"
    fi
}

# The usage text is the same for its three spellings; it is checked here for
# its first line and its line ends, and word for word by the unit tests.
status=$(run_exe "$work/none" "$work/help" "$work/err" --help)
help=$(cat "$work/help"; echo .)
help=${help%.}
if [[ $status == 0 && $help == "$answer_usage_first_line"$'\r\n'* && $help == *"$answer_slash_help"$'\r\n'* &&
      ${help//$'\r\n'/} != *$'\n'* ]]; then
    ok "arguments --help: the usage text, with CR LF line ends"
else
    fail "arguments --help: status $status, output: $(head -c 300 "$work/help" | od -c | head -n 8)"
fi
help_lf=${help//$'\r\n'/$'\n'}

version_text=$(answer_version "$version"; echo .)
version_text=${version_text%.}

# Every case of the command line's table that holds where "/?" asks for help
# (its format: the table's head).
trim() {
    local text=$1
    text=${text#"${text%%[! ]*}"}
    printf '%s' "${text%"${text##*[! ]}"}"
}
quoted="^[^']*'([^']*)'(.*)$"
while IFS= read -r -u 3 line; do
    [[ -z ${line// /} || $line == '#'* ]] && continue
    IFS='|' read -r name where status output reason arguments <<<"$line"
    name=$(trim "$name") where=$(trim "$where") status=$(trim "$status")
    output=$(trim "$output") reason=$(trim "$reason")
    [[ $where == posix ]] && continue
    case $output in
        usage) want_out=$help_lf ;;
        version) want_out=$version_text ;;
        dialogue) want_out=$transcript_prompt ;;
        "") want_out="" ;;
        *) fail "the command line's table: unknown output in: $line" ;;
    esac
    want_err=""
    [[ -n $reason ]] && want_err="fatores: $reason"$'\n'"$answer_try_help"$'\n'
    words=()
    rest=$arguments
    while [[ $rest =~ $quoted ]]; do
        words+=("${BASH_REMATCH[1]}")
        rest=${BASH_REMATCH[2]}
    done
    check_arguments "$name" "$status" "$want_out" "$want_err" ${words[@]+"${words[@]}"}
done 3<"$repo/tests/support/command_line_cases.txt"

all_passed
