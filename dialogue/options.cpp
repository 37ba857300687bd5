#include "options.h"

#include <ostream>
#include <vector>

#include "../console/console.h"
#include "version.h"

namespace fatores {
namespace {

constexpr char try_help[] = "Tente 'fatores --help' para mais informacoes.\n";

// An argument that looks like an option, as opposed to an operand; a lone
// "-" is an operand by convention.
bool looks_like_option(std::string_view argument, bool slash_help) {
    return (argument.size() > 1 && argument.front() == '-') || (slash_help && argument.starts_with('/'));
}

}  // namespace

Command read_command_line(std::span<const std::string_view> arguments, bool slash_help) {
    if (arguments.empty()) return {};
    const std::string_view first = arguments.front();
    if (first == "--help" || first == "-h" || (slash_help && first == "/?")) return {Command::Action::help, {}};
    if (first == "--version") return {Command::Action::version, {}};
    return {Command::Action::usage_error, first};
}

void write_help(std::ostream& out, bool slash_help) {
    out << "Uso: fatores [OPCAO]\n"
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
           "\n"
           "Sem terminal (entrada de um pipe ou de um arquivo), a espera da tecla e a\n"
           "limpeza da tela sao omitidas e o dialogo segue direto:\n"
           "  echo 12 7 0 | fatores\n"
           "\n"
           "Opcoes:\n"
        << (slash_help ? "  -h, --help, /?  mostra este texto e sai\n"
                         "      --version   mostra a versao e a licenca e sai\n"
                       : "  -h, --help     mostra este texto e sai\n"
                         "      --version  mostra a versao e a licenca e sai\n")
        << "\n"
           "Status de saida:\n"
           "  0  fim normal: zero ou fim da entrada\n"
           "  1  a saida nao pode ser escrita por completo\n"
           "  2  argumento invalido\n";
}

void write_version(std::ostream& out) {
    out << "fatores " FATORES_VERSION
           "\n"
           "Licenca GPL-3.0-or-later: GNU GPL versao 3 ou posterior <https://gnu.org/licenses/gpl.html>\n";
}

std::optional<int> answer_command_line(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
#ifdef _WIN32
    constexpr bool slash_help = true;
#else
    constexpr bool slash_help = false;
#endif
    const Command command = read_command_line(arguments, slash_help);
    switch (command.action) {
    case Command::Action::dialogue: return std::nullopt;
    case Command::Action::usage_error:
        err << "fatores: "
            << (looks_like_option(command.argument, slash_help) ? "opcao desconhecida" : "argumento inesperado")
            << ": '" << command.argument << "'\n"
            << try_help << std::flush;
        return 2;
    case Command::Action::help: write_help(out, slash_help); break;
    case Command::Action::version: write_version(out); break;
    }
    out.flush();
    if (out) return 0;
    err << console::output_lost_message << std::flush;
    return 1;
}

}  // namespace fatores
