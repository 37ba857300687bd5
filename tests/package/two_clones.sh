# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the package checks, which build a package from two clones and
# compare the two byte for byte.
#
#   build_in_two_clones REPO FOLDER BUILD
#       clones REPO's HEAD (the committed sources) twice, at paths of
#       different depth under FOLDER, and runs the function BUILD in each,
#       in the clone's top folder with SOURCE_DATE_EPOCH unset, its output
#       kept in FOLDER/build.log. Sets the array clones to the clones where
#       BUILD succeeded, and the array clone_failures to a line for each
#       where it did not.
build_in_two_clones() {
    local repo=$1 folder=$2 build=$3 head clone
    head=$(git -C "$repo" rev-parse HEAD)
    clones=()
    clone_failures=()
    for clone in "$folder/a/fatores" "$folder/second/place/src"; do
        if git clone -q "$repo" "$clone" >"$folder/build.log" 2>&1 &&
            git -C "$clone" checkout -q --detach "$head" >>"$folder/build.log" 2>&1 &&
            (cd "$clone" && unset SOURCE_DATE_EPOCH && "$build") >>"$folder/build.log" 2>&1; then
            clones+=("$clone")
        else
            clone_failures+=("the build in a clone at $clone: $(tail -n 5 "$folder/build.log")")
        fi
    done
}
