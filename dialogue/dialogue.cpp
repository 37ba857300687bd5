#include "dialogue.h"

#include <cstdint>
#include <ostream>

#include "../console/console.h"
#include "../decompose/decompose.h"

namespace fatores {

namespace {

// One key press ends one wait. A key with two codes (a cursor, editing or
// function key, Alt with a letter) gives 0 first and its number at once on
// the next call, and a character of several bytes in the console's code
// page gives them one a call; all are taken here, or the next result's wait
// would end on a leftover code before anyone could read that result.
void wait_for_whole_key(console::Screen& console) {
    console.getch();
    while (console.key_continues()) console.getch();
}

}  // namespace

void dialogue(std::istream& cin, std::ostream& cout, console::Screen& console) {
    for (;;) {
        cout << "\nPARA ENCERRAR DIGITE ZERO\t";
        cout << "\n\nDigite um numero inteiro\t";

        std::int32_t num = 0;
        switch (console::read_number(cin, num)) {
        case console::ReadResult::number: break;
        case console::ReadResult::end: return;
        case console::ReadResult::invalid_at_end: cout << "\nEntrada invalida"; return;
        case console::ReadResult::invalid: cout << "\nEntrada invalida"; continue;
        case console::ReadResult::out_of_range:
            cout << "\nNumero fora do intervalo de -2147483648 a 2147483647";
            continue;
        }
        if (num == 0) return;

        cout << "\nDecompondo o numero....  ";
        const std::int32_t fator = decompose(num, [&cout](std::int32_t factor) {
            cout << factor;
            cout << "  ";
        });

        cout << "\n\n";
        cout << num;
        cout << " Tem  ";
        cout << fator;
        cout << " Fatores";
        if (fator == 1) cout << " Logo, eh primo ";

        // The result must be on screen while the program waits, also when
        // the output goes through a pipe such as `fatores | tee log`.
        cout.flush();
        wait_for_whole_key(console);
        console.clrscr();
    }
}

}  // namespace fatores
