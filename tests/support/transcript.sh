# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# The texts of fatores's dialogue and of its answers to arguments, the shell
# scripts' one copy of them (the C++ tests have theirs in transcript.h and
# option_answers.h), to build expected transcripts and screens from. Sourced
# by every test script that checks what the program writes.
#
# The transcript, with line feeds as the program writes them:
#   transcript_prompt           the prompt that opens each cycle
#   transcript_invalid          a token that is no number
#   transcript_out_of_range     a number outside the 32-bit range
#   transcript_result N F...    the heading, N's factors F... and the summary
#   transcript_summary N F...   "12 Tem  3 Fatores"; a prime's adds the
#                               prime remark
#   transcript_factors F...     the heading's line with the factors
#   transcript_lost_output      standard error's line (after "fatores: ")
#                               when the output could not be written whole
#   with_crlf TEXT              TEXT as a Windows text stream writes it
# The screen, as a terminal shows the prompt after a clear:
#   screen_prompt               rows 1 to 4, the tabs drawn as blanks and
#                               trailing blanks dropped
#   screen_prompt_with TYPED    the same with TYPED at the tab stop after
#                               the request, column 33
# The answers to arguments:
#   answer_usage_first_line     the usage text's first line
#   answer_slash_help           the end of the usage text's line for -h,
#                               --help and /? (Windows)
#   answer_try_help             the line under a refusal
#   answer_version VERSION      the whole answer to --version
#
# The texts are used by the scripts that source this file, not here:
# shellcheck disable=SC2034

transcript_exit_hint='PARA ENCERRAR DIGITE ZERO'
transcript_request='Digite um numero inteiro'
transcript_prompt=$'\n'"$transcript_exit_hint"$'\t\n\n'"$transcript_request"$'\t'
transcript_heading='Decompondo o numero....  '
transcript_invalid=$'\nEntrada invalida'
transcript_out_of_range=$'\nNumero fora do intervalo de -2147483648 a 2147483647'
transcript_prime_remark=' Logo, eh primo '
transcript_lost_output='a saida nao pode ser escrita por completo'

transcript_factors() {  # factor...
    local line=$transcript_heading factor
    for factor in "$@"; do line+="$factor  "; done
    printf '%s' "$line"
}

transcript_summary() {  # n factor...
    local n=$1
    shift
    local line="$n Tem  $# Fatores"
    (($# == 1)) && line+=$transcript_prime_remark
    printf '%s' "$line"
}

transcript_result() {  # n factor...
    local n=$1
    shift
    printf '\n%s\n\n%s' "$(transcript_factors "$@")" "$(transcript_summary "$n" "$@")"
}

with_crlf() { printf '%s' "${1//$'\n'/$'\r\n'}"; }

screen_prompt=$'\n'"$transcript_exit_hint"$'\n\n'"$transcript_request"
screen_prompt_with() { printf '%s%8s%s' "$screen_prompt" '' "$1"; }

answer_usage_first_line='Uso: fatores [OPCAO]'
answer_slash_help='/?  mostra este texto e sai'
answer_try_help="Tente 'fatores --help' para mais informacoes."
answer_version() {  # version
    printf 'fatores %s\nLicenca GPL-3.0-or-later: GNU GPL versao 3 ou posterior <https://gnu.org/licenses/gpl.html>\n' "$1"
}
