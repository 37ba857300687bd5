#!/usr/bin/env bash
# The Windows build's zip and its command line: builds the zip with CPack,
# checks what it holds, runs the unpacked fatores.exe under Wine on one batch
# cycle, and runs it with each argument case (the exit status, standard
# output and standard error of each), without a console.
#
# Usage: package_check.sh WINE_LOADER BUILD_DIR NAME   (NAME: win32 or win64;
#        WINEPREFIX set to a prefix made with wineboot)
set -euo pipefail

wine_loader=$1
build=$2
name=$3
export WINEDEBUG=-all
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL package: $1" >&2
    failures=$((failures + 1))
}
ok() { echo "ok   package: $1"; }

# What a Windows text stream makes of the text: CR LF line ends.
with_crlf() { printf '%s' "${1//$'\n'/$'\r\n'}"; }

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
expected_listing="fatores-$version-$name/LICENSE fatores-$version-$name/README.md fatores-$version-$name/fatores.exe "
if [[ $listing == "$expected_listing" ]]; then
    ok "$zip holds fatores.exe, README.md and LICENSE"
else
    fail "$zip holds: $listing"
fi
exe=$top/fatores.exe

# Runs the unpacked program without a console (a session of its own, no
# terminal on any handle); prints its exit status.
run_exe() {  # input-file output-file error-file arguments...
    local input=$1 output=$2 errors=$3 status=0
    shift 3
    timeout 120 setsid -w "$wine_loader" "$exe" "$@" <"$input" >"$output" 2>"$errors" || status=$?
    echo "$status"
}

prompt=$'\nPARA ENCERRAR DIGITE ZERO\t\n\nDigite um numero inteiro\t'
printf '12\n0\n' >"$work/in"
with_crlf "$prompt"$'\nDecompondo o numero....  2  2  3  \n\n12 Tem  3 Fatores'"$prompt" >"$work/expected"
status=$(run_exe "$work/in" "$work/out" "$work/err")
if [[ $status == 0 ]] && cmp -s "$work/out" "$work/expected" && [[ ! -s $work/err ]]; then
    ok "the unpacked fatores.exe decomposes 12 from a pipe"
else
    fail "the unpacked fatores.exe on 12: status $status, output: $(od -c "$work/out" | tail -n 6)"
fi

# ---- The command line -------------------------------------------------------

: >"$work/none"
try_help="Tente 'fatores --help' para mais informacoes."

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
if [[ $status == 0 && $help == $'Uso: fatores [OPCAO]\r\n'* && $help == *$'/?  mostra este texto e sai\r\n'* &&
      ${help//$'\r\n'/} != *$'\n'* ]]; then
    ok "arguments --help: the usage text, with CR LF line ends"
else
    fail "arguments --help: status $status, output: $(head -c 300 "$work/help" | od -c | head -n 8)"
fi
help_lf=${help//$'\r\n'/$'\n'}

check_arguments "no argument: the dialogue" 0 "$prompt" ""
check_arguments "-h" 0 "$help_lf" "" -h
check_arguments "/?" 0 "$help_lf" "" "/?"
check_arguments "--version" 0 $'fatores '"$version"$'\nLicenca GPL-3.0-or-later: GNU GPL versao 3 ou posterior <https://gnu.org/licenses/gpl.html>\n' "" --version
check_arguments "an unknown option" 2 "" "fatores: opcao desconhecida: '--ajuda'"$'\n'"$try_help"$'\n' --ajuda
check_arguments "an unknown option, Windows style" 2 "" "fatores: opcao desconhecida: '/x'"$'\n'"$try_help"$'\n' /x
check_arguments "an operand" 2 "" "fatores: argumento inesperado: '12'"$'\n'"$try_help"$'\n' 12

exit $((failures > 0))
