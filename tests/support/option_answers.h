// SPDX-License-Identifier: GPL-3.0-or-later
// The program's answers to --help and --version as the user reads them, the
// test's own copy, to compare what the program writes against.
#pragma once

#include <string>

#include "version.h"

namespace option_answers {

// The usage text; `slash_help`: Windows's, where "/?" asks for it too and
// the key wait is the console's.
inline std::string usage(bool slash_help) {
    // The outer std::string makes each + below a string append: both choices on slash_help decay
    // to const char*, and two pointers cannot be added. The parentheses keep each choice to its
    // own piece, since + binds tighter than ?:. Every branch ends in a single line feed, so the
    // "\n" that opens the next shared piece leaves exactly one blank line between sections. In the
    // options, descriptions start after 18 columns where "/?" is listed and after 17 elsewhere, so
    // both rows of a branch have to be padded together. The text is compared against the program's
    // output, so spaces and line breaks count too.
    return std::string(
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
               "\n") +
           (slash_help ? "Os numeros vem da entrada padrao; a espera da tecla e a limpeza da tela\n"
                         "agem no proprio console, mesmo com a entrada de um pipe ou de um arquivo.\n"
                         "Num console, este exemplo espera uma tecla depois do resultado de 12 e\n"
                         "limpa a tela antes de ler o zero:\n"
                         "  echo 12 0 | fatores\n"
                         "Sem console, ou num console sem janela ou so seu de janela oculta desde o\n"
                         "inicio (CREATE_NO_WINDOW, Start-Process -WindowStyle Hidden), elas sao\n"
                         "omitidas e o dialogo segue direto. Um arquivo .bat ou cmd /c de janela\n"
                         "oculta divide o console com o cmd, e a espera continua.\n"
                       : "Os numeros vem da entrada padrao; a espera da tecla e a limpeza da tela\n"
                         "agem no proprio terminal, mesmo com a entrada de um pipe ou de um arquivo.\n"
                         "Num terminal, este exemplo espera uma tecla depois do resultado de 12 e\n"
                         "limpa a tela antes de ler o zero:\n"
                         "  echo 12 0 | fatores\n"
                         "Sem terminal (um job do cron, um processo sem terminal de controle), elas\n"
                         "sao omitidas e o dialogo segue direto; este exemplo escreve os dois\n"
                         "resultados sem parar:\n"
                         "  echo 12 7 0 | setsid fatores\n") +
           "\n"
           "Opcoes:\n" +
           (slash_help ? "  -h, --help, /?  mostra este texto e sai\n"
                         "      --version   mostra a versao e a licenca e sai\n"
                       : "  -h, --help     mostra este texto e sai\n"
                         "      --version  mostra a versao e a licenca e sai\n") +
           "\n"
           "Status de saida:\n"
           "  0  fim normal: zero ou fim da entrada\n"
           "  1  a saida nao pode ser escrita por completo\n"
           "  2  argumento invalido\n";
}

// The answer to --version: the name and the project's version, then the
// license.
inline const std::string version = std::string("fatores ") + FATORES_VERSION +
                                   "\n"
                                   "Licenca GPL-3.0-or-later: GNU GPL versao 3 ou posterior "
                                   "<https://gnu.org/licenses/gpl.html>\n";

}  // namespace option_answers
