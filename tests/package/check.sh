#!/usr/bin/env bash
# The manual page, the install tree and the Debian package of a built
# fatores: the manual page linted by groff and mandoc; `cmake --install`
# into a temporary folder; `cpack -G DEB`, its fields and files, lintian
# (no error allowed); the package unpacked with dpkg-deb -x and its binary
# run on one batch cycle and on --version. Installs lintian, mandoc, groff
# and dpkg-dev where missing (as root).
#
# Usage: tests/package/check.sh [BUILD_DIR]   (default: build, already built)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL package: $1" >&2
    failures=$((failures + 1))
}
ok() { echo "ok   package: $1"; }

# ---- Tools ------------------------------------------------------------------

# shellcheck source=tests/install_missing.sh
source "$repo/tests/install_missing.sh"
install_missing lintian mandoc groff-base dpkg-dev binutils

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "package: no project version in $build/CMakeCache.txt" >&2; exit 1; }

# ---- The manual page --------------------------------------------------------

manual=$build/doc/fatores.1
if report=$(groff -man -ww -z "$manual" 2>&1) && [[ -z $report ]]; then
    ok "groff -man -ww -z: nothing to report"
else
    fail "groff -man -ww -z: $report"
fi
if report=$(mandoc -T lint -W warning "$manual" 2>&1) && [[ -z $report ]]; then
    ok "mandoc -T lint -W warning: nothing to report"
else
    fail "mandoc -T lint -W warning: $report"
fi

# ---- The install tree -------------------------------------------------------

cmake --install "$build" --prefix "$work/tree" >/dev/null
tree=$(cd "$work/tree" && find . -type f | sort | tr '\n' ' ')
expected="./bin/fatores ./share/doc/fatores/LICENSE ./share/doc/fatores/README.md ./share/man/man1/fatores.1 "
if [[ $tree == "$expected" ]]; then ok "cmake --install: $expected"; else fail "cmake --install put: $tree"; fi

# ---- The Debian package -----------------------------------------------------

deb=fatores_${version}_$(dpkg --print-architecture).deb
rm -f "$build/$deb"
if ! (cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || [[ ! -f $build/$deb ]]; then
    cat "$work/cpack.log" >&2
    fail "cpack -G DEB did not write $deb"
    exit 1
fi
ok "cpack -G DEB wrote $deb"
deb=$build/$deb

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == fatores && $(field Version) == "$version" ]] || fail "Package $(field Package), Version $(field Version)"
[[ $(field Section) == math ]] || fail "Section is '$(field Section)'"
depends=$(field Depends)
# Readline where the program was built with it.
needed=(libc6 libstdc++6)
if ldd "$build/fatores" 2>/dev/null | grep -q libreadline; then needed+=(libreadline8); fi
missing_depends=()
for package in "${needed[@]}"; do [[ $depends == *"$package"* ]] || missing_depends+=("$package"); done
if ((${#missing_depends[@]} == 0)); then
    ok "Depends: $depends"
else
    fail "Depends lacks ${missing_depends[*]}: '$depends'"
fi
# A summary line, then an extended description.
(($(field Description | wc -l) > 2)) || fail "no extended description: $(field Description)"

contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort | tr '\n' ' ')
expected="./usr/bin/fatores ./usr/share/doc/fatores/README.md ./usr/share/doc/fatores/changelog.gz "
expected+="./usr/share/doc/fatores/copyright ./usr/share/man/man1/fatores.1.gz "
if [[ $contents == "$expected" ]]; then ok "files: $expected"; else fail "the package holds: $contents"; fi

# lintian reports errors as "E: ..." lines; warnings and notes are shown only.
lintian "$deb" >"$work/lintian" 2>&1 || true
grep -v 'running with root privileges' "$work/lintian" || true
if grep -q '^E:' "$work/lintian"; then
    fail "lintian reported errors"
else
    ok "lintian: no error"
fi

# ---- The unpacked package ---------------------------------------------------

dpkg-deb -x "$deb" "$work/root"
doc=$work/root/usr/share/doc/fatores
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not in the machine-readable format"
gzip -t "$doc/changelog.gz" "$work/root/usr/share/man/man1/fatores.1.gz" || fail "a gzipped file is damaged"
zcat "$work/root/usr/share/man/man1/fatores.1.gz" | cmp -s - "$manual" || fail "fatores.1.gz is not the manual page"
sections=$(readelf -S "$work/root/usr/bin/fatores")
[[ $sections == *.symtab* ]] && fail "the binary is not stripped"

program=$work/root/usr/bin/fatores
prompt=$'\nPARA ENCERRAR DIGITE ZERO\t\n\nDigite um numero inteiro\t'
expected_transcript="$prompt"$'\nDecompondo o numero....  2  2  3  \n\n12 Tem  3 Fatores'"$prompt"
# In a session of its own: no terminal, so the dialogue runs straight through.
status=0
transcript=$(printf '12\n0\n' | setsid -w "$program" 2>"$work/err"; echo .) || status=$?
transcript=${transcript%.}
if [[ $status == 0 && $transcript == "$expected_transcript" && ! -s $work/err ]]; then
    ok "the unpacked binary decomposes 12 from a pipe"
else
    fail "the unpacked binary on 12: status $status, output: $(printf '%s' "$transcript" | od -c | tail -n 6)"
fi
first_line=$(setsid -w "$program" --version </dev/null | head -n 1)
if [[ $first_line == "fatores $version" ]]; then
    ok "the unpacked binary: --version says '$first_line'"
else
    fail "the unpacked binary: --version says '$first_line'"
fi

exit $((failures > 0))
