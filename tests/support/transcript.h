// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the dialogue's transcript, to build expected transcripts and
// screens from.
#pragma once

#include <string>

namespace transcript {

// The prompt's two lines of text, as a screen shows them (rows 2 and 4 after
// a clear), and the request as typing starts after it: its tab drawn as
// blanks up to the stop at column 33.
inline const std::string exit_hint = "PARA ENCERRAR DIGITE ZERO";
inline const std::string request = "Digite um numero inteiro";
inline const std::string typing_prompt = request + std::string(8, ' ');

inline const std::string prompt = "\n" + exit_hint + "\t\n\n" + request + "\t";
inline const std::string heading = "\nDecompondo o numero....  ";
inline const std::string invalid = "\nEntrada invalida";
inline const std::string out_of_range = "\nNumero fora do intervalo de -2147483648 a 2147483647";
// What a prime's summary line ends with.
inline const std::string prime_remark = " Logo, eh primo ";
// Standard error's line, without its line feed, when the transcript could
// not be written whole.
inline const std::string output_lost = "fatores: a saida nao pode ser escrita por completo";

// One whole cycle: prompt, heading, the factors as written, the summary, and
// `pause` standing for what the key wait and the clear leave in the record.
inline std::string cycle(const std::string& factors, const std::string& summary, const std::string& pause) {
    return prompt + heading + factors + "\n\n" + summary + pause;
}

}  // namespace transcript
