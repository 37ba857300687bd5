// SPDX-License-Identifier: GPL-3.0-or-later
// Every text fatores shows its user, in the program's language (Portuguese,
// without diacritics), in one place: changing a message is changing it here.
//
// "\n" is one line feed and "\t" one tab; every other character, spaces
// included, is written as it stands. A text that starts a line carries its
// line breaks at its front; both prompts end in a tab, after which the
// user's typing is echoed; items on one line are separated by two spaces.
#pragma once

namespace fatores::texts {

// ---- The dialogue, on standard output ---------------------------------------

// The first line of each prompt, written at the start of every cycle.
inline constexpr char exit_hint[] = "\nPARA ENCERRAR DIGITE ZERO\t";
// The second line of each prompt: the request for the number.
inline constexpr char number_request[] = "\n\nDigite um numero inteiro\t";
// The answer to input that is not a number; the next prompt follows.
inline constexpr char invalid_input[] = "\nEntrada invalida";
// The answer to a number outside the 32-bit range; the next prompt follows.
inline constexpr char out_of_range[] = "\nNumero fora do intervalo de -2147483648 a 2147483647";
// Before the factors, on their line.
inline constexpr char factors_heading[] = "\nDecompondo o numero....  ";
// Written after every factor.
inline constexpr char after_factor[] = "  ";
// The break between the factors' line and the summary.
inline constexpr char before_summary[] = "\n\n";
// In the summary, between the number and its count of factors.
inline constexpr char before_count[] = " Tem  ";
// In the summary, after the count.
inline constexpr char after_count[] = " Fatores";
// After the summary of a number with exactly one factor (it ends in a blank).
inline constexpr char prime_remark[] = " Logo, eh primo ";

// ---- The command line, on standard output -----------------------------------

// The usage text of --help starts with what the program does and reads.
inline constexpr char usage_start[] =
    "Uso: fatores [OPCAO]\n"
    "\n"
    "Decompoe numeros inteiros em fatores primos, num dialogo no console. A cada\n"
    "numero digitado, seguido de Enter, escreve os fatores primos dele em ordem\n"
    "crescente, cada um tantas vezes quantas divide o numero, depois quantos\n"
    "fatores sao, e diz quando o numero eh primo. Entao espera uma tecla\n"
    "qualquer, limpa a tela e pede o proximo numero. Zero, ou o fim da entrada,\n"
    "encerra o programa.\n"
    "\n"
    "Numeros: inteiros de 32 bits com sinal, de -2147483648 a 2147483647, com um\n"
    "sinal + ou - opcional logo antes, em decimal (12), em hexadecimal com 0x\n"
    "(0x1F) ou em octal com um 0 na frente (010). Varios numeros numa linha sao\n"
    "lidos um apos o outro. Um texto que nao eh numero recebe \"Entrada invalida\",\n"
    "e um numero fora do intervalo, uma mensagem que o diz.\n"
    "\n";
// Then where the key wait and the clear act, and when they are skipped: on
// a terminal (POSIX systems), with an example of each. Input from a pipe
// does not skip them, only the want of a terminal does.
inline constexpr char usage_key_wait_on_a_terminal[] =
    "Os numeros vem da entrada padrao; a espera da tecla e a limpeza da tela\n"
    "agem no proprio terminal, mesmo com a entrada de um pipe ou de um arquivo.\n"
    "Num terminal, este exemplo espera uma tecla depois do resultado de 12 e\n"
    "limpa a tela antes de ler o zero:\n"
    "  echo 12 0 | fatores\n"
    "Sem terminal (um job do cron, um processo sem terminal de controle), elas\n"
    "sao omitidas e o dialogo segue direto; este exemplo escreve os dois\n"
    "resultados sem parar:\n"
    "  echo 12 7 0 | setsid fatores\n"
    "\n";
// The same in the Windows console, where a console nobody can see or type
// into counts as none.
inline constexpr char usage_key_wait_in_a_console[] =
    "Os numeros vem da entrada padrao; a espera da tecla e a limpeza da tela\n"
    "agem no proprio console, mesmo com a entrada de um pipe ou de um arquivo.\n"
    "Num console, este exemplo espera uma tecla depois do resultado de 12 e\n"
    "limpa a tela antes de ler o zero:\n"
    "  echo 12 0 | fatores\n"
    "Sem console, ou num console sem janela ou so seu de janela oculta desde o\n"
    "inicio (CREATE_NO_WINDOW, Start-Process -WindowStyle Hidden), elas sao\n"
    "omitidas e o dialogo segue direto. Um arquivo .bat ou cmd /c de janela\n"
    "oculta divide o console com o cmd, e a espera continua.\n"
    "\n";
// The heading of the list of options.
inline constexpr char usage_options_heading[] = "Opcoes:\n";
// The list of options in the usage text, where "/?" asks for it too
// (Windows).
inline constexpr char usage_options_with_slash[] =
    "  -h, --help, /?  mostra este texto e sai\n"
    "      --version   mostra a versao e a licenca e sai\n";
// The list of options in the usage text elsewhere.
inline constexpr char usage_options[] =
    "  -h, --help     mostra este texto e sai\n"
    "      --version  mostra a versao e a licenca e sai\n";
// The usage text after its list of options.
inline constexpr char usage_after_options[] =
    "\n"
    "Status de saida:\n"
    "  0  fim normal: zero ou fim da entrada\n"
    "  1  a saida nao pode ser escrita por completo\n"
    "  2  argumento invalido\n";

// The answer to --version: version_start, the version the build gives
// (FATORES_VERSION), then version_end with the license.
inline constexpr char version_start[] = "fatores ";
inline constexpr char version_end[] =
    "\n"
    "Licenca GPL-3.0-or-later: GNU GPL versao 3 ou posterior <https://gnu.org/licenses/gpl.html>\n";

// ---- Refusals and failures, on standard error -------------------------------

// The refusal of an argument the program does not take is two lines:
// refusal_start, unknown_option or unexpected_argument, then
// before_argument, the argument, after_argument; then try_help.
inline constexpr char refusal_start[] = "fatores: ";
// The argument refused looks like an option ("-x", "--x"; "/x" on Windows).
inline constexpr char unknown_option[] = "opcao desconhecida";
// The argument refused is an operand (a number, a lone "-").
inline constexpr char unexpected_argument[] = "argumento inesperado";
// Around the argument refused, which is written as it was given.
inline constexpr char before_argument[] = ": '";
inline constexpr char after_argument[] = "'\n";
// The second line of a refusal.
inline constexpr char try_help[] = "Tente 'fatores --help' para mais informacoes.\n";

// The one line said when the transcript or an answer to an option could
// not be written whole; the exit status is then 1.
inline constexpr char output_lost[] = "fatores: a saida nao pode ser escrita por completo\n";

}  // namespace fatores::texts
