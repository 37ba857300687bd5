#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build of fatores in a real console: Wine running inside a tmux
# pane gives it one. Asserts on the rendered screen: a cycle with 12, the
# prime remark for 7, a key press clearing the screen, an arrow key ending
# one wait whole (both its codes), zero ending the program; output redirected to a
# file while the console still clears and waits; Ctrl+C as a key in the key
# wait and as the end of the program at the number prompt, unless the program
# was started with Ctrl+C ignored; a console left without line input; a
# character of two bytes in UTF-8 ending one wait whole; the presses of a
# held key after the one that ends a wait left for the next read; the
# codes of keys,
# typed and written into the console's input as records; a clear after
# the screen buffer was resized; and the usage text's examples doing what it
# says of them.
#
# Usage: console_test.sh WINE_LOADER BUILD_DIR   (WINEPREFIX set)
# The tests and their helpers are reached through "$test" in the last loop,
# which shellcheck does not follow.
# shellcheck disable=SC2317
set -euo pipefail

wine_loader=$1
build_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
socket=fatores-console-test-$$
deadline_seconds=60   # how long the screen may take to show what is awaited

# A tmux server of this test's own, also when run from inside tmux.
unset TMUX
tmux_() { tmux -L "$socket" "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

# Runs a command in a fresh 80x24 pane; its exit status goes to $work/status.
# Each pane gets a server of its own: a server told to end goes on for a
# moment, and a new session on its socket would meet it dying.
starts=0
start() {
    tmux_ kill-server 2>/dev/null || true
    starts=$((starts + 1))
    socket=fatores-console-test-$$-$starts
    rm -f "$work/status"
    local command
    command=$(printf '%q ' "$@")
    tmux_ new-session -d -x 80 -y 24 "$command; echo \$? >$(printf '%q' "$work/status"); exec sleep 3600"
}

# The screen as rendered, without its trailing empty lines.
screen() {
    tmux_ capture-pane -p | awk '{ line[NR] = $0 } END { n = NR; while (n > 0 && line[n] == "") n--; for (i = 1; i <= n; i++) print line[i] }'
}

keys() { tmux_ send-keys "$@"; }

steps_scope="console"
# shellcheck source=tests/steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/../steps.sh"
# shellcheck source=tests/support/transcript.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/transcript.sh"

# A failure, with the screen it was seen on; it ends the case.
fail_on_screen() {
    fail "$1"
    echo "---- screen:" >&2
    screen >&2
    echo "----" >&2
    return 1
}

# Waits until the predicate (a command) holds; fails after the deadline.
wait_until() {
    local what=$1
    shift
    local stop=$((SECONDS + deadline_seconds))
    until "$@"; do
        if ((SECONDS > stop)); then
            fail_on_screen "waited in vain for $what"
            return 1
        fi
        sleep 0.2
    done
}

shows() { screen | grep -Eq -- "$1"; }
# A screen line that is TEXT (whose trailing blanks a screen does not show),
# or that holds it.
shows_line() { screen | grep -Fxq -- "${1%"${1##*[! ]}"}"; }
shows_text() { screen | grep -Fq -- "$1"; }
shows_exactly() { [[ "$(screen)" == "$1" ]]; }
file_holds() { grep -qF -- "$2" "$1" 2>/dev/null; }
ended() { [[ -s $work/status ]]; }

dialogue_on_screen() {
    start "$wine_loader" "$build_dir/fatores.exe"
    wait_until "the first prompt" shows_exactly "$screen_prompt" || return 1

    keys 12 Enter
    wait_until "the result for 12" shows_line "$(transcript_summary 12 2 2 3)" || return 1
    shows_line "$(transcript_factors 2 2 3)" || fail_on_screen "the factors of 12" || return 1
    ! shows_text "${transcript_prime_remark% }" || fail_on_screen "12 is not prime" || return 1

    keys x
    wait_until "the screen cleared by a key" shows_exactly "$screen_prompt" || return 1

    keys 7 Enter
    wait_until "the prime remark for 7" shows_line "$(transcript_summary 7 7)" || return 1

    # Up gives two codes, and ends one wait whole: with two numbers on one
    # line, the result for 4 waits for its own key after Up dismissed 5's.
    keys Up
    wait_until "the screen cleared by Up" shows_exactly "$screen_prompt" || return 1
    keys 5 Space 4 Enter
    wait_until "the result for 5" shows_line "$(transcript_summary 5 5)" || return 1
    keys Up
    wait_until "the result for 4, waiting for its own key" shows_line "$(transcript_summary 4 2 2)" || return 1
    sleep 1
    shows_line "$(transcript_summary 4 2 2)" || fail_on_screen "the result for 4 was cleared without a key" || return 1

    keys x
    wait_until "the screen cleared" shows_exactly "$screen_prompt" || return 1
    keys 0 Enter
    wait_until "the program's end" ended || return 1
    [[ $(cat "$work/status") == 0 ]] || fail_on_screen "exit status $(cat "$work/status")" || return 1
    shows_exactly "$(screen_prompt_with 0)" || fail_on_screen "zero ends at once, without a result" || return 1
}

redirected_output() {
    local transcript=$work/transcript
    start bash -c "$(printf '%q ' "$wine_loader" "$build_dir/fatores.exe") > $(printf '%q' "$transcript")"
    wait_until "the first prompt in the file" file_holds "$transcript" "$transcript_request" || return 1

    keys 12 Enter
    wait_until "the result for 12 in the file" file_holds "$transcript" "$(transcript_summary 12 2 2 3)" || return 1
    shows_exactly "12" || fail_on_screen "only the typing is on the screen" || return 1

    keys x
    wait_until "the console cleared while the output is redirected" shows_exactly "" || return 1
    keys 0 Enter
    wait_until "the program's end" ended || return 1
    [[ $(cat "$work/status") == 0 ]] || fail_on_screen "exit status $(cat "$work/status")" || return 1

    with_crlf "$transcript_prompt$(transcript_result 12 2 2 3)$transcript_prompt" >"$work/expected"
    cmp -s "$transcript" "$work/expected" || fail_on_screen "the transcript in the file: $(od -c "$transcript")" || return 1
}

key_codes() {
    start "$wine_loader" "$build_dir/tests/windows/key_probe.exe"
    wait_until "the key probe" shows '^pronto$' || return 1
    # Ctrl+@ (a NUL from the terminal, Ctrl+Shift+2 in Wine's console) has
    # no character, yet ends a wait as 0 and 3.
    keys a Up F1 M-a Enter Tab BSpace Delete F12 Left C-@ q
    wait_until "the probe's end" ended || return 1
    local expected="pronto"
    for code in 97 0 72 0 59 0 30 13 9 8 0 83 0 88 0 75 0 3 113; do expected+=$'\n'"codigo $code"; done
    shows_exactly "$expected" ||
        fail_on_screen "key codes: a, Up, F1, Alt+a, Enter, Tab, Backspace, Delete, F12, Left, Ctrl+@, q" || return 1
}

# Ctrl+C in the key wait is a key. At the number prompt it ends the program
# as Windows ends a console program on Ctrl+C: exit status
# STATUS_CONTROL_C_EXIT, nothing more written, the input mode as found. The
# whole status is seen from a program on the same console (exit_probe); Wine
# passes only its low 8 bits to Unix: 0x3A, 58.
ctrl_c() {
    start bash -c "cd $(printf '%q' "$build_dir") && $(printf '%q ' "$wine_loader") tests/windows/exit_probe.exe fatores.exe"
    wait_until "the first prompt" shows_exactly "$screen_prompt" || return 1
    keys 7 Enter
    wait_until "the prime remark for 7" shows_line "$(transcript_summary 7 7)" || return 1
    keys C-c
    wait_until "the screen cleared by Ctrl+C" shows_exactly "$screen_prompt" || return 1
    keys 12
    wait_until "the typing" shows_exactly "$(screen_prompt_with 12)" || return 1
    keys C-c
    wait_until "the program's end" shows '^estado .*, modo (igual|mudado)$' || return 1
    shows_exactly "$(screen_prompt_with 12)"$'\n''estado 0xC000013A, modo igual' ||
        fail_on_screen "Ctrl+C at the prompt: STATUS_CONTROL_C_EXIT, nothing more on the screen, the input mode as found" ||
        return 1

    local transcript=$work/transcript-ctrl-c
    start bash -c "$(printf '%q ' "$wine_loader" "$build_dir/fatores.exe") > $(printf '%q' "$transcript")"
    wait_until "the first prompt in the file" file_holds "$transcript" "$transcript_request" || return 1
    keys 12
    wait_until "the typing" shows_exactly "12" || return 1
    keys C-c
    wait_until "the program's end" ended || return 1
    [[ $(cat "$work/status") == 58 ]] || fail_on_screen "Ctrl+C with the output redirected: exit status $(cat "$work/status")" ||
        return 1
    with_crlf "$transcript_prompt" >"$work/expected"
    cmp -s "$transcript" "$work/expected" || fail_on_screen "Ctrl+C wrote more: $(od -c "$transcript")" || return 1
}

# Started with Ctrl+C ignored (as "start /b" starts programs), the program
# outlives a Ctrl+C at the number prompt and goes on reading. Windows cancels
# the line read then; Wine drops the line typed so far and reads on.
ctrl_c_ignored() {
    start bash -c "cd $(printf '%q' "$build_dir") && $(printf '%q ' "$wine_loader") tests/windows/exit_probe.exe --ctrl-c-ignored fatores.exe"
    wait_until "the first prompt" shows_exactly "$screen_prompt" || return 1
    keys C-c 7 Enter
    wait_until "the prime remark for 7, after Ctrl+C" shows_line "$(transcript_summary 7 7)" || return 1
    keys x
    wait_until "the screen cleared" shows_exactly "$screen_prompt" || return 1
    keys 0 Enter
    wait_until "the program's end" shows '^estado .*, modo (igual|mudado)$' || return 1
    shows_exactly "$(screen_prompt_with 0)"$'\n\n''estado 0x00000000, modo igual' ||
        fail_on_screen "Ctrl+C ignored: zero ends the program normally" || return 1
}

# A console left without line input and echo by another program: Enter
# gives a lone CR, which ends the number at once, and a zero then ends the
# program, which gives the console back in the mode it found.
without_line_input() {
    start bash -c "cd $(printf '%q' "$build_dir") && $(printf '%q ' "$wine_loader") tests/windows/exit_probe.exe --no-line-input fatores.exe"
    wait_until "the first prompt" shows_exactly "$screen_prompt" || return 1
    keys 12 Enter
    wait_until "the result for 12, without another key" shows_line "$(transcript_summary 12 2 2 3)" || return 1
    keys x
    wait_until "the screen cleared" shows_exactly "$screen_prompt" || return 1
    keys 0 Enter
    wait_until "the program's end" shows '^estado .*, modo (igual|mudado)$' || return 1
    shows '^estado 0x00000000, modo igual$' || fail_on_screen "without line input: zero ends the program normally" || return 1
}

# In a console whose input code page is UTF-8, a c cedilla is two bytes,
# and ends one wait whole: with two numbers on one line, the result for 4
# waits for its own key after the c cedilla dismissed 5's.
character_of_two_bytes() {
    start env LC_ALL=C.UTF-8 bash -c "cd $(printf '%q' "$build_dir") && $(printf '%q ' "$wine_loader") tests/windows/exit_probe.exe --utf8 fatores.exe"
    wait_until "the first prompt" shows_exactly "$screen_prompt" || return 1
    keys 5 Space 4 Enter
    wait_until "the result for 5" shows_line "$(transcript_summary 5 5)" || return 1
    keys ç
    wait_until "the result for 4, waiting for its own key" shows_line "$(transcript_summary 4 2 2)" || return 1
    sleep 1
    shows_line "$(transcript_summary 4 2 2)" || fail_on_screen "the result for 4 was cleared by the second byte of c cedilla" || return 1
    keys x
    wait_until "the screen cleared" shows_exactly "$screen_prompt" || return 1
    keys 0 Enter
    wait_until "the program's end" shows '^estado .*, modo (igual|mudado)$' || return 1
    shows '^estado 0x00000000, modo igual$' || fail_on_screen "in UTF-8: zero ends the program normally" || return 1
}

# A key held down while nobody read the console is one record of many
# presses: the first ends the wait after 12's result, and the other is the
# next read's, as keys typed ahead are. So 7 is read and its result waits
# for a key of its own, which a press kept back would not wait for.
held_key() {
    start bash -c "cd $(printf '%q' "$build_dir") && $(printf '%q ' "$wine_loader") tests/windows/exit_probe.exe --held-key fatores.exe"
    wait_until "the result for 7, after the wait for 12's ended on the held key" \
        shows_line "$(transcript_summary 7 7)" || return 1
    sleep 1
    shows_line "$(transcript_summary 7 7)" || fail_on_screen "the result for 7 was cleared without a key" || return 1
    keys x
    wait_until "the screen cleared" shows_exactly "$screen_prompt" || return 1
    keys 0 Enter
    wait_until "the program's end" shows '^estado .*, modo (igual|mudado)$' || return 1
    shows '^estado 0x00000000, modo igual$' || fail_on_screen "after a held key: zero ends the program normally" || return 1
}

# Keys a terminal cannot send, written into the console's input as records
# by the key probe: "a" held for three presses, "b", a key typing c cedilla,
# e acute composed with Alt on the keypad, Up held for two presses, "q"; the
# characters in the input code page set.
injected_key_records() {
    local code_page codes
    for code_page in 437 1252 65001; do
        case $code_page in
        437) codes="97 97 97 98 135 130 0 72 0 72 113" ;;
        1252) codes="97 97 97 98 231 233 0 72 0 72 113" ;;
        65001) codes="97 97 97 98 195 167 195 169 0 72 0 72 113" ;;
        esac
        start "$wine_loader" "$build_dir/tests/windows/key_probe.exe" --records "$code_page"
        wait_until "the key probe's end (code page $code_page)" ended || return 1
        local expected="pronto" code
        for code in $codes; do expected+=$'\n'"codigo $code"; done
        shows_exactly "$expected" || fail_on_screen "key records in code page $code_page" || return 1
    done
}

# A buffer resized after the start (as a widened console window resizes
# it) is cleared whole, in the attribute in effect.
clear_after_resize() {
    start "$wine_loader" "$build_dir/tests/windows/screen_probe.exe"
    wait_until "the screen probe's end" ended || return 1
    [[ $(cat "$work/status") == 0 ]] || fail_on_screen "clear after a resize: exit status $(cat "$work/status")" || return 1
}

# The examples of the usage text (its lines that start with "  echo"), run
# in cmd in the console as a user would run them from it, in the program's
# folder: each must do what the sentence that leads to it says. "espera uma
# tecla": the result for 12 waits for a key, which clears the screen, and the
# zero then ends the program; "segue direto": both results and the end
# without a key. A copy of the text cannot catch a usage text that says one
# thing while the program does another.
usage_examples() {
    local usage line said="" examples=0
    usage=$(cd "$build_dir" && "$wine_loader" fatores.exe --help </dev/null | tr -d '\r')
    while IFS= read -r line; do
        if [[ -z $line ]]; then
            said=""
        elif [[ $line == "  echo "* ]]; then
            examples=$((examples + 1))
            usage_example "${line#  }" "$said" || return 1
            said=""
        else
            said+="$line "
        fi
    done <<<"$usage"
    ((examples > 0)) || fail_on_screen "no example in the usage text" || return 1
}

usage_example() {  # command what-the-usage-text-says
    local command=$1 said=$2
    start bash -c "cd $(printf '%q' "$build_dir") && $(printf '%q ' "$wine_loader") cmd /c $(printf '%q' "$command")"
    if [[ $said == *"espera uma tecla"* && $said != *"segue direto"* ]]; then
        wait_until "the result for 12 of \"$command\"" shows_line "$(transcript_summary 12 2 2 3)" || return 1
        sleep 1
        shows_line "$(transcript_summary 12 2 2 3)" ||
            fail_on_screen "\"$command\": the result for 12 was cleared without a key" || return 1
        keys x
        wait_until "the screen cleared by a key, then the end, in \"$command\"" ended || return 1
        shows_exactly "$screen_prompt" || fail_on_screen "\"$command\": the screen cleared, the next prompt" || return 1
    elif [[ $said == *"segue direto"* && $said != *"espera uma tecla"* ]]; then
        wait_until "the end of \"$command\" without a key" ended || return 1
        shows_line "$(transcript_summary 12 2 2 3)" && shows_line "$(transcript_summary 7 7)" ||
            fail_on_screen "\"$command\": both results" || return 1
    else
        fail_on_screen "the usage text says of \"$command\" neither or both: $said" || return 1
    fi
    [[ $(cat "$work/status") == 0 ]] || fail_on_screen "\"$command\": exit status $(cat "$work/status")" || return 1
}

for test in dialogue_on_screen redirected_output ctrl_c ctrl_c_ignored without_line_input character_of_two_bytes key_codes \
    held_key injected_key_records clear_after_resize usage_examples; do
    if $test; then ok "$test"; fi
done

all_passed
