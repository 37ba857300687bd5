#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The static checks of fatores:
#   format  the C++ files laid out as .clang-format says (clang-format)
#   tidy    clang-tidy with .clang-tidy over every translation unit of the
#           program, its tests and the benchmark, read from the
#           compile_commands.json of a clang++ configuration in build-tidy/
#           (the tests without the static analyser: tests/.clang-tidy)
#   shell   the shell scripts, .ci/run included, clean under shellcheck
#   spdx    the licence's SPDX line in one of the first two lines of every
#           file of the project but those spdx_exempt names
#   readme  the README in short sentences: none of more than 40 words
# Installs what it lacks first (Debian packages, when run as root), runs the
# checks named (all three by default), each even after another has failed,
# and exits non-zero if any failed.
#
# Usage: tests/lint.sh [format] [tidy] [shell] [spdx] [readme]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tests/install_missing.sh
source tests/install_missing.sh

# The project's files matching the patterns, NUL-separated: tracked ones and
# new ones not ignored, so a file not yet added is checked too.
project_files() {
    local file
    git ls-files -z --cached --others --exclude-standard -- "$@" | while IFS= read -r -d '' file; do
        [ -f "$file" ] && printf '%s\0' "$file"
    done
}

check_format() {
    install_missing clang-format git
    local files
    mapfile -d '' files < <(project_files '*.cpp' '*.h')
    # With no file named, clang-format would read standard input.
    [ ${#files[@]} -gt 0 ] || { echo "lint: no C++ files found: is this a git checkout?" >&2; return 1; }
    if ! clang-format --dry-run -Werror "${files[@]}"; then
        echo "lint: to lay the files out: git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i" >&2
        return 1
    fi
}

check_tidy() {
    install_missing cmake make pkg-config clang clang-tidy libgtest-dev libvterm-dev libreadline-dev
    # Only configured, never built: so without the tests' precompiled
    # header, which the database would name and clang-tidy then fail to find.
    cmake -S . -B build-tidy -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
        -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON >/dev/null
    # Every source file of the project in the database; GoogleTest's own,
    # when it is built from source, lies outside.
    local root
    root=$(printf '%s' "$PWD" | sed 's/[][\\.^$*+?(){}|]/\\&/g')
    run-clang-tidy -p build-tidy -quiet -j "$(nproc)" "^$root/(?!build)"
}

check_shell() {
    install_missing shellcheck git
    local scripts
    mapfile -d '' scripts < <(project_files '*.sh')
    shellcheck -x .ci/run "${scripts[@]}"
}

# The files that carry no SPDX line: the license itself, the documents
# (the READMEs, the Windows users' guide, the Debian package's changelog,
# copyright and lintian overrides, each of a format of its own) and the
# tests' data, read byte for byte.
spdx_exempt() {  # FILE
    case $1 in
    LICENSE | *.md | doc/README-windows.txt | doc/changelog | doc/copyright | doc/lintian-overrides | \
        tests/fuzz/corpus/* | tests/support/command_line_cases.txt) return 0 ;;
    esac
    return 1
}

check_spdx() {
    install_missing git
    local file checked=0 missing=()
    while IFS= read -r -d '' file; do
        spdx_exempt "$file" && continue
        checked=$((checked + 1))
        head -n 2 "$file" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' || missing+=("$file")
    done < <(project_files)
    [ "$checked" -gt 0 ] || { echo "lint: no files found: is this a git checkout?" >&2; return 1; }
    if [ ${#missing[@]} -gt 0 ]; then
        echo "lint: without 'SPDX-License-Identifier: GPL-3.0-or-later' in its first two lines:" >&2
        printf '  %s\n' "${missing[@]}" >&2
        return 1
    fi
}

# The README is the user's page: a sentence of more than 40 words (a code
# span counts as one, an aside in parentheses as its words) is to be
# written as a list or as shorter sentences. Code blocks, headings and
# tables are not prose; each list item is a paragraph of its own.
check_readme() {
    awk '
        function sentences(text, start,    words, count, i, n, first) {
            gsub(/`[^`]*`/, "CODE", text)
            count = split(text, words, /[ \t]+/)
            n = 0
            first = ""
            for (i = 1; i <= count; i++) {
                if (words[i] == "") continue
                if (n == 0) first = words[i] " " words[i + 1] " " words[i + 2]
                n++
                if (i == count || (words[i] ~ /[.!?][)*"]*$/ && words[i + 1] ~ /^[A-Z`*(]/)) {
                    if (n > 40) { printf "README.md:%d: %d words: %s...\n", start, n, first; long++ }
                    n = 0
                }
            }
        }
        function paragraph_ends() { if (text != "") sentences(text, start); text = "" }
        /^```/ { paragraph_ends(); code = !code; next }
        code { next }
        /^[ \t]*$/ || /^#/ || /^\|/ { paragraph_ends(); next }
        /^[ \t]*- / { paragraph_ends() }
        { if (text == "") start = NR; text = text " " $0 }
        END { paragraph_ends(); exit long > 0 }
    ' README.md
}

checks=("$@")
[ ${#checks[@]} -eq 0 ] && checks=(format tidy shell spdx readme)
failed=()
for check in "${checks[@]}"; do
    case $check in
    format | tidy | shell | spdx | readme) ;;
    *) echo "lint: unknown check '$check' (format, tidy, shell, spdx, readme)" >&2; exit 2 ;;
    esac
    echo "== lint: $check"
    # In a subshell of its own, so that the first failing command ends that
    # check alone (set -e would not apply inside a subshell tested with ||).
    set +e
    (
        set -e
        "check_$check"
    )
    status=$?
    set -e
    [ "$status" -eq 0 ] || failed+=("$check")
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "lint: failed: ${failed[*]}" >&2
    exit 1
fi
echo "lint: ${checks[*]} passed"
