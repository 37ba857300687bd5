// The texts of the dialogue's transcript, to build expected transcripts from.
#pragma once

#include <string>

namespace transcript {

inline const std::string prompt = "\nPARA ENCERRAR DIGITE ZERO\t\n\nDigite um numero inteiro\t";
inline const std::string heading = "\nDecompondo o numero....  ";
inline const std::string invalid = "\nEntrada invalida";
inline const std::string out_of_range = "\nNumero fora do intervalo de -2147483648 a 2147483647";

// One whole cycle: prompt, heading, the factors as written, the summary, and
// `pause` standing for what the key wait and the clear leave in the record.
inline std::string cycle(const std::string& factors, const std::string& summary, const std::string& pause) {
    return prompt + heading + factors + "\n\n" + summary + pause;
}

}  // namespace transcript
