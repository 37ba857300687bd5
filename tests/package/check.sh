#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual page, the install tree and the Debian package of a built
# fatores, as a distribution takes them: the manual page linted by groff and
# mandoc; what it and the README say of a closed pipe, and the program doing
# it; `cmake --install` into a temporary folder, plain and stripped, and
# the README's uninstall recipe on it; `cpack -G DEB`, its fields, files and
# checksum, lintian with every tag shown (none allowed), the packaged
# binary's hardening read by readelf; packaging without dpkg-shlibdeps
# refused; the package unpacked with dpkg-deb -x and its binary run on one
# batch cycle and on --version; `cpack -G RPM`, its tags, files and times,
# and rpmlint; the .deb and the RPM built from two clones at two paths,
# compared byte for byte; a build at paths with a blank, for their traces in
# the program; the source archive's files against git's, its members'
# owners, modes and times, the archive from two makers compared byte for
# byte, and the archive unpacked, built, tested and packed again; the same
# for a clone whose file names git quotes or a CMake list splits. Installs
# lintian, mandoc, groff, dpkg-dev, git, rpm, rpm2cpio, cpio and rpmlint
# where missing (as root).
#
# Usage: tests/package/check.sh [BUILD_DIR]   (default: build, already built)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
work=$(mktemp -d)
# The installs below write their list of files over build/install_manifest.txt,
# the list of the user's own install that the README's uninstall recipe
# reads: it is put back after them, and on any early exit.
manifest=$build/install_manifest.txt
saved_manifest=$work/install_manifest.txt
[[ -f $manifest ]] && cp -p "$manifest" "$saved_manifest"
put_back_manifest() {
    if [[ -f $saved_manifest ]]; then cp -p "$saved_manifest" "$manifest"; else rm -f "$manifest"; fi
}
trap 'put_back_manifest; rm -rf "$work"' EXIT
steps_scope="package"
# shellcheck source=tests/steps.sh
source "$repo/tests/steps.sh"

# The compile flags of the objects of the target TARGET in the build
# directory BUILD_DIR, a line for each: the Makefiles' one flags.make, or
# each object's FLAGS in build.ninja.
object_flags() {  # BUILD_DIR TARGET
    local dir=CMakeFiles/$2.dir
    if [[ -f $1/$dir/flags.make ]]; then
        sed -n 's/^CXX_FLAGS = //p' "$1/$dir/flags.make"
    elif [[ -f $1/build.ninja ]]; then
        awk -v dir="$dir/" '$1 == "build" { object = index($2, dir) == 1 && $2 ~ /\.o:$/ }
            object && $1 == "FLAGS" { sub(/^ *FLAGS = /, ""); print }' "$1/build.ninja"
    fi
}

# ---- Tools ------------------------------------------------------------------

# shellcheck source=tests/install_missing.sh
source "$repo/tests/install_missing.sh"
# shellcheck source=tests/package/two_clones.sh
source "$repo/tests/package/two_clones.sh"
# shellcheck source=tests/support/transcript.sh
source "$repo/tests/support/transcript.sh"
# shellcheck source=tests/support/run_batch.sh
source "$repo/tests/support/run_batch.sh"
install_missing lintian mandoc groff-base dpkg-dev binutils git rpm rpm2cpio cpio rpmlint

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

# ---- A closed pipe, as the documents tell it ---------------------------------

# The README's exit statuses and the manual page's tell how a pipe whose
# reader left ends the program: by SIGPIPE, which the shell shows as 141,
# without a line; the status 1 and the line only with SIGPIPE ignored. Each
# document must say so, and the program must do what they say, with the
# reader leaving after three lines (`fatores | head -n 3`).
says_sigpipe_end() {  # document statuses
    if [[ $2 == *SIGPIPE*141*"SIGPIPE is ignored"* ]]; then
        ok "the $1's exit statuses: a closed pipe ends by SIGPIPE (141), and gives 1 with it ignored"
    else
        fail "the $1's exit statuses say nothing of the end by SIGPIPE (141), or of 1 with it ignored"
    fi
}
says_sigpipe_end README "$(awk '/^## / { inside = $0 == "## Exit statuses"; next } inside' "$repo/README.md")"
says_sigpipe_end "manual page" "$(awk '/^\.SH/ { inside = $0 == ".SH EXIT STATUS"; next } inside' "$manual")"
closed_pipe() {  # prints the program's status; its standard error in $work/err
    (
        set +e +o pipefail
        yes 12 2>/dev/null | "$build/fatores" 2>"$work/err" | head -n 3 >/dev/null
        echo "${PIPESTATUS[1]}"
    )
}
status=$(closed_pipe)
if [[ $status == 141 && ! -s $work/err ]]; then
    ok "fatores | head -n 3: status 141, no line"
else
    fail "fatores | head -n 3: status $status, standard error: $(cat "$work/err")"
fi
status=$(trap '' PIPE && closed_pipe)
if [[ $status == 1 ]] && grep -qxF "fatores: $transcript_lost_output" "$work/err"; then
    ok "fatores | head -n 3 with SIGPIPE ignored: status 1 and the line"
else
    fail "fatores | head -n 3 with SIGPIPE ignored: status $status, standard error: $(cat "$work/err")"
fi

# ---- The install tree -------------------------------------------------------

cmake --install "$build" --prefix "$work/tree" >/dev/null
tree=$(cd "$work/tree" && find . -type f | sort | tr '\n' ' ')
expected="./bin/fatores ./share/doc/fatores/LICENSE ./share/doc/fatores/README.md ./share/man/man1/fatores.1 "
if [[ $tree == "$expected" ]]; then ok "cmake --install: $expected"; else fail "cmake --install put: $tree"; fi
# Stripped as dh_strip strips: no symbols, no compilers' version notes.
cmake --install "$build" --prefix "$work/stripped" --strip >/dev/null
sections=$(readelf -SW "$work/stripped/bin/fatores")
if [[ $sections != *" .symtab "* && $sections != *" .comment "* ]]; then
    ok "cmake --install --strip: no .symtab, no .comment"
else
    fail "cmake --install --strip left: $(grep -oE ' \.(symtab|comment) ' <<<"$sections" | tr -d '\n')"
fi
# The README's uninstall recipe, word for word but for sudo and its prefix,
# on an install into a prefix with a blank: nothing of fatores is left.
prefix="$work/un installed"
cmake --install "$build" --prefix "$prefix" --strip >/dev/null
mapfile -t recipe < <(awk '/takes them away again/ { found = 1 }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside' "$repo/README.md")
mkdir "$work/recipe"
ln -s "$build" "$work/recipe/build"
printf -v quoted_prefix '%q' "$prefix"
status=0
for line in "${recipe[@]}"; do
    line=${line#sudo }
    (cd "$work/recipe" && eval "${line//\/usr\/local/$quoted_prefix}") >>"$work/recipe.log" 2>&1 || status=$?
done
left=$(find "$prefix" \( -type f -o -name 'fatores*' \) -printf '%P ')
if ((${#recipe[@]} > 0)) && [[ $status == 0 && -z $left ]]; then
    ok "the README's uninstall recipe: nothing left under a prefix with a blank"
else
    fail "the README's uninstall recipe (${#recipe[@]} lines): status $status, left: ${left:-nothing}; $(head -n 3 "$work/recipe.log")"
fi

put_back_manifest
if [[ -f $saved_manifest ]] && cmp -s "$saved_manifest" "$manifest" || [[ ! -f $saved_manifest && ! -e $manifest ]]; then
    ok "build/install_manifest.txt: the user's own list, as it was before the check"
else
    fail "build/install_manifest.txt lists the check's installs: $(head -n 2 "$manifest")"
fi

# ---- The Debian package -----------------------------------------------------

# Without dpkg-shlibdeps the package would come out without Depends: cpack
# must refuse, and say what to install.
status=0
PATH=$work/no-programs "$(command -v cpack)" -G DEB -B "$work/no-shlibdeps" --config "$build/CPackConfig.cmake" \
    >"$work/no-shlibdeps.log" 2>&1 || status=$?
if [[ $status != 0 ]] && grep -q 'dpkg-shlibdeps is missing' "$work/no-shlibdeps.log" &&
    grep -q 'dpkg-dev' "$work/no-shlibdeps.log" &&
    ! compgen -G "$work/no-shlibdeps/*.deb" >/dev/null; then
    ok "without dpkg-shlibdeps cpack -G DEB stops and names dpkg-dev"
else
    fail "without dpkg-shlibdeps cpack -G DEB: status $status, $(tail -n 5 "$work/no-shlibdeps.log")"
fi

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
expected+="./usr/share/doc/fatores/copyright ./usr/share/lintian/overrides/fatores ./usr/share/man/man1/fatores.1.gz "
if [[ $contents == "$expected" ]]; then ok "files: $expected"; else fail "the package holds: $contents"; fi

if (cd "$build" && grep -F "  ${deb##*/}" SHA256SUMS | sha256sum --check --strict --quiet -); then
    ok "SHA256SUMS beside the package: its line checks"
else
    fail "SHA256SUMS has no matching line for ${deb##*/}: $(cat "$build/SHA256SUMS" 2>&1)"
fi

# Every tag lintian knows, down to the pedantic and experimental ones; the
# only line allowed is its remark on running as root.
lintian --pedantic -I -E --display-experimental "$deb" >"$work/lintian" 2>&1 || true
grep -v 'running with root privileges is not recommended' "$work/lintian" >"$work/lintian-tags" || true
if [[ ! -s $work/lintian-tags ]]; then
    ok "lintian --pedantic -I -E --display-experimental: nothing to report"
else
    fail "lintian: $(cat "$work/lintian-tags")"
fi

# ---- The unpacked package ---------------------------------------------------

dpkg-deb -x "$deb" "$work/root"
doc=$work/root/usr/share/doc/fatores
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not in the machine-readable format"
gzip -t "$doc/changelog.gz" "$work/root/usr/share/man/man1/fatores.1.gz" || fail "a gzipped file is damaged"
zcat "$work/root/usr/share/man/man1/fatores.1.gz" | cmp -s - "$manual" || fail "fatores.1.gz is not the manual page"
program=$work/root/usr/bin/fatores
sections=$(readelf -SW "$program")
[[ $sections == *" .symtab "* ]] && fail "the binary is not stripped"
[[ $sections == *" .comment "* ]] && fail "the binary keeps its .comment section"

# Installed-Size as dpkg counts it: each regular file's size in KiB rounded
# up, and 1 for each other entry, the top directory included.
counted=$(find "$work/root" -printf '%y %s\n' | awk '$1 == "f" { kib += int(($2 + 1023) / 1024); next } { kib += 1 } END { print kib }')
if [[ $(field Installed-Size) == "$counted" ]]; then
    ok "Installed-Size: $counted, as dpkg counts it"
else
    fail "Installed-Size is $(field Installed-Size); dpkg counts $counted"
fi

# ---- The packaged binary's hardening ----------------------------------------

elf_header=$(readelf -hW "$program")
dynamic=$(readelf -dW "$program")
segments=$(readelf -lW "$program")
symbols=$(readelf --dyn-syms -W "$program")
hardening=()
failures_before=${#failed[@]}
if [[ $elf_header =~ Type:\ +DYN ]]; then hardening+=(PIE); else fail "not a position-independent executable"; fi
if [[ $segments == *GNU_RELRO* ]]; then hardening+=(RELRO); else fail "no GNU_RELRO segment"; fi
if [[ $dynamic =~ \(FLAGS\).*BIND_NOW || $dynamic =~ \(FLAGS_1\).*NOW ]]; then
    hardening+=(BIND_NOW)
else
    fail "no BIND_NOW: $(grep -E 'FLAGS' <<<"$dynamic")"
fi
if [[ $symbols == *__stack_chk_fail* ]]; then hardening+=(stack-protector); else fail "no __stack_chk_fail: no stack protector"; fi
# A fortified call shows as its __*_chk function. Where the program has none
# (every call of a fortifiable function is proven safe or of unknown size),
# the flags every object of the program was compiled with say it.
fortified=$(awk '{ sub(/@.*/, "", $8); if ($8 ~ /^__[a-z0-9_]+_chk$/) print $8 }' <<<"$symbols" | sort -u | tr '\n' ' ')
if [[ -n $fortified ]]; then
    hardening+=("FORTIFY ($fortified)")
else
    unfortified=()
    for target in fatores fatores_console fatores_core; do
        flags=$(object_flags "$build" "$target")
        [[ -n $flags ]] && ! grep -qvE -- '-D_FORTIFY_SOURCE=[23]( |$)' <<<"$flags" || unfortified+=("$target")
    done
    if ((${#unfortified[@]} == 0)); then
        hardening+=("FORTIFY (in the compile flags; no call needed a check)")
    else
        fail "no fortified call, and not compiled with _FORTIFY_SOURCE: ${unfortified[*]}"
    fi
fi
((${#failed[@]} == failures_before)) && ok "hardening: ${hardening[*]}"

# In a session of its own: no terminal, so the dialogue runs straight through.
printf '%s' "$transcript_prompt$(transcript_result 12 2 2 3)$transcript_prompt" >"$work/expected"
status=$(run_batch <(printf '12\n0\n') "$work/out" "$work/err" "$program")
if [[ $status == 0 ]] && cmp -s "$work/out" "$work/expected" && [[ ! -s $work/err ]]; then
    ok "the unpacked binary decomposes 12 from a pipe"
else
    fail "the unpacked binary on 12: status $status, output: $(od -c "$work/out" | tail -n 6)"
fi
run_batch /dev/null "$work/version" "$work/err" "$program" --version >/dev/null
first_line=$(head -n 1 "$work/version")
if [[ $first_line == "fatores $version" ]]; then
    ok "the unpacked binary: --version says '$first_line'"
else
    fail "the unpacked binary: --version says '$first_line'"
fi

# ---- The RPM ----------------------------------------------------------------

# cpack -G RPM, as rpmlint and the RPM systems take it: its fields, its
# files (no folder of the system's), the manual page gzipped, every time
# SOURCE_DATE_EPOCH, and rpmlint with the settings Debian's lacks.
rpm_name=fatores-$version-1.$(uname -m).rpm
rm -f "$build/$rpm_name"
if (cd "$build" && cpack -G RPM >"$work/cpack-rpm.log" 2>&1) && [[ -f $build/$rpm_name ]]; then
    ok "cpack -G RPM wrote $rpm_name"
    rpm_file=$build/$rpm_name
    tags() { rpm -qp --queryformat "$1" "$rpm_file" 2>/dev/null; }
    if [[ $(tags '%{LICENSE}|%{URL}') == GPL-3.0-or-later\|https://* &&
        $(tags '%{SUMMARY}') == "Interactive decomposition of integers into prime factors" &&
        $(tags '%{DESCRIPTION}') == "fatores asks for a whole number"* ]]; then
        ok "the RPM's License, URL, Summary and Description: $(tags '%{LICENSE}, %{URL}')"
    else
        fail "the RPM's tags: $(tags '%{LICENSE} | %{URL} | %{SUMMARY} | %{DESCRIPTION}' | head -n 3)"
    fi
    contents=$(rpm -qlp "$rpm_file" 2>/dev/null | tr '\n' ' ')
    expected="/usr/bin/fatores /usr/share/doc/fatores /usr/share/doc/fatores/README.md "
    expected+="/usr/share/licenses/fatores /usr/share/licenses/fatores/LICENSE /usr/share/man/man1/fatores.1.gz "
    if [[ $contents == "$expected" ]]; then ok "the RPM's files: $expected"; else fail "the RPM holds: $contents"; fi
    # Installed without documentation (rpm --excludedocs, as dnf's
    # tsflags=nodocs in container images), it keeps the program and the
    # license, marked as the license.
    rpm_root=$work/rpm-nodocs
    if rpm --root "$rpm_root" --initdb >"$work/rpm-nodocs.log" 2>&1; then
        rpm --root "$rpm_root" --nodeps --excludedocs -i "$rpm_file" >>"$work/rpm-nodocs.log" 2>&1 || true
    fi
    installed=$(cd "$rpm_root" 2>/dev/null && find usr -type f | sort | tr '\n' ' ')
    license_flags=$(tags '[%{FILEFLAGS:fflags} %{FILENAMES}\n]' | awk '$2 == "/usr/share/licenses/fatores/LICENSE" { print $1 }')
    if [[ $installed == "usr/bin/fatores usr/share/licenses/fatores/LICENSE " && $license_flags == l ]]; then
        ok "the RPM installed with --excludedocs: the program and the license (%license)"
    else
        fail "the RPM installed with --excludedocs: ${installed:-nothing} (license flags '$license_flags'); $(tail -n 3 "$work/rpm-nodocs.log")"
    fi
    mkdir "$work/rpm-root"
    (cd "$work/rpm-root" && rpm2cpio "$rpm_file" | cpio -idm --quiet)
    zcat "$work/rpm-root/usr/share/man/man1/fatores.1.gz" 2>/dev/null | cmp -s - "$manual" ||
        fail "the RPM's fatores.1.gz is not the manual page"
    # Every time in it, the build's and each file's, is the sources' time.
    rpm_epoch=${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct 2>/dev/null || cat "$repo/SOURCE_DATE_EPOCH")}
    times=$( (tags '%{BUILDTIME}\n'; tags '[%{FILEMTIMES}\n]') | sort -u | tr '\n' ' ')
    if [[ $times == "$rpm_epoch " ]]; then
        ok "the RPM's build time and file times: SOURCE_DATE_EPOCH ($rpm_epoch)"
    else
        fail "the RPM's times are $times, not only $rpm_epoch"
    fi
    if (cd "$build" && grep -F "  $rpm_name" SHA256SUMS | sha256sum --check --strict --quiet -); then
        ok "SHA256SUMS beside the RPM: its line checks"
    else
        fail "SHA256SUMS has no matching line for $rpm_name"
    fi
    rpmlint -c "$repo/doc/rpmlint.toml" "$rpm_file" >"$work/rpmlint" 2>&1 || true
    if grep -q ' 0 errors, 0 warnings' "$work/rpmlint" && ! grep -qE ': [EW]: ' "$work/rpmlint"; then
        ok "rpmlint -c doc/rpmlint.toml: nothing to report"
    else
        fail "rpmlint: $(grep -E ': [EW]: |errors' "$work/rpmlint")"
    fi
else
    fail "cpack -G RPM did not write $rpm_name: $(tail -n 5 "$work/cpack-rpm.log")"
fi

# ---- Two clones at two paths ------------------------------------------------

# Only in a git checkout of its own (a source archive has no commits to
# clone, nor files git tracks).
checkout=false
[[ $(git -C "$repo" rev-parse --show-toplevel 2>/dev/null) == "$repo" ]] && checkout=true
if $checkout; then
    # The committed sources (HEAD), cloned twice at paths of different depth
    # and built by the README's recipes for the .deb (dpkg-buildflags, build
    # type None) and for the RPM, word for word but for the last lines'
    # sudo apt and sudo dnf, with SOURCE_DATE_EPOCH unset; in the first
    # clone, "Build and start" has configured build/ before. The two .debs
    # must be the same bytes, built with the distribution's flags, and so
    # must the two RPMs, made some seconds apart.
    #
    # README_RECIPE MARKER: the commands of the README's recipe under the
    # first line that holds MARKER, less its install line, in recipe_build;
    # the folder that line installs the package from in recipe_folder.
    readme_recipe() {
        local line lines
        mapfile -t lines < <(awk -v marker="$1" 'index($0, marker) { found = 1 }
            found && /^```/ { if (inside) exit; inside = 1; next }
            inside' "$repo/README.md")
        recipe_build=""
        recipe_folder=""
        for line in "${lines[@]}"; do
            if [[ $line =~ ^sudo\ (apt|dnf)\ install\ \./([^/]+)/ ]]; then
                recipe_folder=${BASH_REMATCH[2]}
            else
                recipe_build+=$line$'\n'
            fi
        done
    }
    readme_recipe "build the package with the distribution"
    deb_build=$recipe_build deb_folder=$recipe_folder
    readme_recipe "build the RPM in a build"
    rpm_build=$recipe_build rpm_folder=$recipe_folder
    # shellcheck disable=SC2317  # called by build_in_two_clones
    packager_build() {
        export CMAKE_BUILD_PARALLEL_LEVEL=4
        if [[ ! -e $work/clones/first-configured ]]; then
            touch "$work/clones/first-configured"
            cmake -S . -B build >/dev/null || return
        fi
        [[ -n $deb_build && -n $deb_folder && -n $rpm_build && -n $rpm_folder ]] &&
            eval "$deb_build" >/dev/null && eval "$rpm_build" >/dev/null
    }
    mkdir -p "$work/clones"
    build_in_two_clones "$repo" "$work/clones" packager_build
    for failure in "${clone_failures[@]}"; do fail "$failure"; done
    if ((${#clones[@]} == 2)); then
        debs=("${clones[0]}/$deb_folder/${deb##*/}" "${clones[1]}/$deb_folder/${deb##*/}")
        if cmp "${debs[0]}" "${debs[1]}"; then
            ok "the .deb from two clones at two paths: the same bytes ($(sha256sum <"${debs[0]}" | cut -c1-16)...)"
        else
            fail "the .deb from two clones differs; diffoscope ${debs[0]} ${debs[1]} shows where"
        fi
        # Built with the distribution's flags: its optimisation, and its
        # _FORTIFY_SOURCE, not ours.
        flags=$(object_flags "${clones[0]}/$deb_folder" fatores)
        if [[ $flags == *" -O2 "* && $flags == *"$(dpkg-buildflags --get CPPFLAGS)"* &&
            $(grep -o '_FORTIFY_SOURCE' <<<"$flags" | wc -l) == 1 ]]; then
            ok "CXXFLAGS and CPPFLAGS reach the compile, and its _FORTIFY_SOURCE alone"
        else
            fail "the compile flags with dpkg-buildflags: $flags"
        fi
        rpms=("${clones[0]}/$rpm_folder/$rpm_name" "${clones[1]}/$rpm_folder/$rpm_name")
        if cmp "${rpms[0]}" "${rpms[1]}"; then
            ok "the RPM from two clones at two paths: the same bytes ($(sha256sum <"${rpms[0]}" | cut -c1-16)...)"
        else
            fail "the RPM from two clones differs; diffoscope ${rpms[0]} ${rpms[1]} shows where"
        fi
    fi
    rm -rf "$work/clones"
else
    note_skip "the clones: $repo is not a git checkout"
fi

# ---- Paths with blanks -------------------------------------------------------

# The sources (through a link) and the build at paths with a blank, built
# with debug information, which would carry any path not mapped to ".".
mkdir "$work/with blank"
ln -s "$repo" "$work/with blank/src"
blank_build="$work/with blank/build"
if (cmake -S "$work/with blank/src" -B "$blank_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFATORES_TESTS=OFF \
    -DFATORES_BENCH=OFF && cmake --build "$blank_build" -j4) >"$work/blank.log" 2>&1; then
    if ! grep -qF "$work/with blank" "$blank_build/fatores"; then
        ok "built at paths with a blank: neither path in the program"
    else
        fail "built at paths with a blank, the program names them: $(strings -a "$blank_build/fatores" | grep -F "$work" | head -n 3)"
    fi
else
    fail "the build at paths with a blank: $(tail -n 5 "$work/blank.log")"
fi
rm -rf "$work/with blank"

# ---- The source archive ----------------------------------------------------

# Makes the source archive in a clone of HEAD at CLONE, configured in
# CLONE/build, with the umask UMASK, as the user and group ids IDS (as
# root; empty: as this user), its output in LOG, and prints its path. The
# clone's files are that user's, made under that umask.
archive_by_a_maker() {  # CLONE UMASK IDS LOG
    local clone=$1 mask=$2 ids=$3 log=$4
    local as=()
    [[ -n $ids ]] && as=(setpriv --reuid="${ids%:*}" --regid="${ids#*:}" --clear-groups)
    {
        (umask "$mask" && git clone -q "$repo" "$clone" && git -C "$clone" checkout -q --detach "$(git -C "$repo" rev-parse HEAD)") &&
            { [[ -z $ids ]] || chown -R "$ids" "$clone"; } &&
            (umask "$mask" && cd "$clone" && env -u SOURCE_DATE_EPOCH HOME="$clone" "${as[@]}" sh -c \
                'cmake -S . -B build -DFATORES_TESTS=OFF -DFATORES_BENCH=OFF && cd build && cpack --config CPackSourceConfig.cmake')
    } >"$log" 2>&1 || return
    echo "$clone/build/fatores-$version.tar.gz"
}

# package_source: the files git tracks (as they are in the working tree)
# and SOURCE_DATE_EPOCH, no build tree; the same bytes whoever makes it;
# unpacked, it builds and passes its tests, and packaged again from there,
# with build trees inside, it is the same archive.
if $checkout; then
    source_archive=fatores-$version.tar.gz
    rm -f "$build/$source_archive"
    if (cd "$build" && cpack --config CPackSourceConfig.cmake >"$work/cpack-source.log" 2>&1) && [[ -f $build/$source_archive ]]; then
        listed=$(tar -tzf "$build/$source_archive" | grep -v '/$' | sed "s|^fatores-$version/||" | sort)
        tracked=$( (git -C "$repo" ls-files; echo SOURCE_DATE_EPOCH) | sort)
        if [[ $listed == "$tracked" ]]; then
            ok "$source_archive: the $(git -C "$repo" ls-files | wc -l) files git tracks, and SOURCE_DATE_EPOCH"
        else
            fail "$source_archive against git ls-files: $(diff <(echo "$tracked") <(echo "$listed") | head -n 10)"
        fi
        # Its members as the .deb's are: root's, 644 or 755, at the sources'
        # time; gzip's header without a name (flag 8) or a time.
        epoch=$(cd "$build" && tar -xzOf "$source_archive" "fatores-$version/SOURCE_DATE_EPOCH")
        when=$(TZ=UTC0 date -d "@$epoch" '+%F %T')
        odd=$(TZ=UTC0 tar --numeric-owner --full-time -tvzf "$build/$source_archive" | awk -v when="$when" '
            !(($1 ~ /^-/ && ($1 == "-rw-r--r--" || $1 == "-rwxr-xr-x")) || $1 == "drwxr-xr-x") ||
            $2 != "0/0" || $4 " " $5 != when' | head -n 5)
        read -r -a header < <(od -A n -t u1 -N 8 "$build/$source_archive")
        if [[ -z $odd && $(((header[3] & 8) + header[4] + header[5] + header[6] + header[7])) == 0 ]]; then
            ok "$source_archive: members 0/0, 644 or 755, at $when UTC; gzip with no name or time"
        else
            fail "$source_archive: ${odd:-its gzip header: ${header[*]}}"
        fi

        # Two makers of the same commit: this user with umask 022, in the
        # temporary folder; and, on another file system (a tmpfs) where
        # there is one, with umask 002 and, as root, other user and group
        # ids. Their archives must be the same bytes.
        first_maker=$work/makers/first
        second_maker=$work/makers/second
        second_ids=""
        if ((EUID == 0)) && command -v setpriv >/dev/null; then second_ids=4242:4243; fi
        if [[ -d /dev/shm && -w /dev/shm && $(stat -f -c %T /dev/shm) != "$(stat -f -c %T "$work")" ]]; then
            second_maker=$(mktemp -d /dev/shm/fatores-maker-XXXXXX)/second
            chmod 755 "${second_maker%/second}"
        fi
        makers="umask 022 and 002, file systems $(stat -f -c %T "$work") and $(stat -f -c %T "${second_maker%/second}")"
        [[ -n $second_ids ]] && makers+=", users $EUID:$(id -g) and $second_ids"
        mkdir -p "$work/makers"
        # The other user's way to its clone.
        [[ -n $second_ids ]] && chmod 755 "$work" "$work/makers"
        if first=$(archive_by_a_maker "$first_maker" 022 "" "$work/makers/first.log") &&
            second=$(archive_by_a_maker "$second_maker" 002 "$second_ids" "$work/makers/second.log") &&
            [[ -f $first && -f $second ]]; then
            if cmp -s "$first" "$second"; then
                ok "$source_archive from two makers ($makers): the same bytes"
            else
                fail "$source_archive from two makers ($makers) differs: $(diff <(tar -tvzf "$first") <(tar -tvzf "$second") | head -n 6)"
            fi
        else
            fail "$source_archive from two makers: $(tail -n 5 "$work/makers/first.log" "$work/makers/second.log")"
        fi
        [[ $second_maker == /dev/shm/* ]] && rm -rf "${second_maker%/second}"
        rm -rf "$work/makers"
        [[ -n $second_ids ]] || note_skip "$source_archive from a maker of other user ids: that needs root and setpriv"

        mkdir "$work/unpacked"
        tar -xzf "$build/$source_archive" -C "$work/unpacked"
        unpacked=$work/unpacked/fatores-$version
        if [[ $(cat "$unpacked/SOURCE_DATE_EPOCH") == "$(git -C "$repo" log -1 --format=%ct)" ]]; then
            ok "$source_archive: SOURCE_DATE_EPOCH is the last commit's time"
        else
            fail "$source_archive: SOURCE_DATE_EPOCH says '$(cat "$unpacked/SOURCE_DATE_EPOCH")'"
        fi
        # Built in the folder Debian's tools build in.
        unpacked_build=$unpacked/obj-$(gcc -dumpmachine 2>/dev/null || echo x86_64-linux-gnu)
        if (cmake -S "$unpacked" -B "$unpacked_build" -DFATORES_WERROR=ON -DFATORES_BENCH=OFF >/dev/null &&
            cmake --build "$unpacked_build" -j4 >/dev/null &&
            ctest --test-dir "$unpacked_build" -j4 --output-on-failure >"$work/unpacked-ctest.log") >"$work/unpacked.log" 2>&1; then
            ok "$source_archive unpacked: builds with -Werror, and $(grep -oE '[0-9]+% tests passed.*' "$work/unpacked-ctest.log" | head -n 1)"
        else
            # The failed cases' own output (ctest --output-on-failure), not
            # only the summary: the folder goes with the check.
            fail "$source_archive unpacked does not build or pass: $(tail -n 15 "$work/unpacked.log" 2>/dev/null)
$(grep -v -E '^ *(Start +[0-9]+:|[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed)' "$work/unpacked-ctest.log" 2>/dev/null | tail -n 300)"
        fi
        # Packaged again without git, from its build folder inside it and
        # with another build tree deeper down, of a name of its own: the
        # same archive, neither tree in it. (A deadline, as a tree copied
        # into itself grows until its names are too long.)
        stray=$unpacked/doc/cmake-build-debug
        mkdir -p "$stray"
        touch "$stray/CMakeCache.txt" "$stray/fatores"
        repacked=$unpacked_build/$source_archive
        rm -f "$repacked"
        if (cd "$unpacked_build" && timeout 120 cpack --config CPackSourceConfig.cmake >"$work/repack.log" 2>&1) &&
            cmp -s "$repacked" "$build/$source_archive"; then
            ok "$source_archive unpacked, built in ${unpacked_build##*/} and packaged again: the same bytes"
        else
            fail "$source_archive packaged again from ${unpacked_build##*/}: $(if [[ -f $repacked ]]; then
                diff <(tar -tzf "$build/$source_archive") <(tar -tzf "$repacked") | head -n 6
            else tail -n 5 "$work/repack.log"; fi)"
        fi

        # Names that git quotes or that a CMake list splits or joins (a
        # blank, a tab, a double quote, ";", "["), committed in a clone:
        # each is in its archive, and that archive unpacked and packaged
        # again without git, from a build folder of another name, is the
        # same bytes.
        odd=$work/odd
        odd_names=("doc/a blank" $'doc/a\ttab' 'doc/a "quote"' 'doc/semi;colon' 'doc/[bracket' 'doc/z after them')
        if (git clone -q "$repo" "$odd" && cd "$odd" && git checkout -q --detach "$(git -C "$repo" rev-parse HEAD)" &&
            for name in "${odd_names[@]}"; do echo "$name" >"$name"; done &&
            git add -- "${odd_names[@]}" && git -c user.name=check -c user.email=check@invalid commit -qm 'Odd names' &&
            cmake -S . -B build -DFATORES_TESTS=OFF -DFATORES_BENCH=OFF && cd build &&
            cpack --config CPackSourceConfig.cmake) >"$work/odd.log" 2>&1 && [[ -f $odd/build/$source_archive ]]; then
            listed=$(tar --quoting-style=literal -tzf "$odd/build/$source_archive" | grep -v '/$' | sed "s|^fatores-$version/||" | sort)
            tracked=$( (git -C "$odd" ls-files -z | tr '\0' '\n'; echo SOURCE_DATE_EPOCH) | sort)
            if [[ $listed == "$tracked" ]]; then
                ok "$source_archive with odd names (blank, tab, quote, ';', '['): every file git tracks"
            else
                fail "$source_archive with odd names, against git ls-files: $(diff <(echo "$tracked") <(echo "$listed") | head -n 10)"
            fi
            mkdir "$odd/unpacked"
            tar -xzf "$odd/build/$source_archive" -C "$odd/unpacked"
            odd_unpacked=$odd/unpacked/fatores-$version
            if (cmake -S "$odd_unpacked" -B "$odd_unpacked/_odd build" -DFATORES_TESTS=OFF -DFATORES_BENCH=OFF &&
                cd "$odd_unpacked/_odd build" && timeout 120 cpack --config CPackSourceConfig.cmake) >"$work/odd-repack.log" 2>&1 &&
                cmp -s "$odd_unpacked/_odd build/$source_archive" "$odd/build/$source_archive"; then
                ok "$source_archive with odd names, packaged again without git: the same bytes"
            else
                fail "$source_archive with odd names, packaged again without git: $(tail -n 5 "$work/odd-repack.log")"
            fi
        else
            fail "$source_archive with odd names: $(tail -n 5 "$work/odd.log")"
        fi
        rm -rf "$odd"
    else
        fail "cpack --config CPackSourceConfig.cmake did not write $source_archive: $(tail -n 5 "$work/cpack-source.log")"
    fi
else
    note_skip "the source archive: $repo is not a git checkout"
fi

all_passed
