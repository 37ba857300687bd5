// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogue.h"

#include <cstdint>
#include <ostream>

#include "../console/console.h"
#include "../decompose/decompose.h"
#include "texts.h"

namespace fatores {

namespace {

// One key press ends one wait. A key with two codes (a cursor, editing or
// function key, Alt with a letter) gives 0 first and its number at once on
// the next call, and a character of several bytes in the console's code
// page gives them one a call; all are taken here, or the next result's wait
// would end on a leftover code before anyone could read that result.
//
// Which key it was is not used: any key continues, and so does -1, a console
// that cannot be read, so that the dialogue runs on without one.
void wait_for_whole_key(console::Screen& console) {
    console.getch();
    while (console.key_continues()) console.getch();
}

}  // namespace

void dialogue(std::istream& cin, std::ostream& cout, console::Screen& console) {
    for (;;) {
        cout << texts::exit_hint;
        cout << texts::number_request;

        std::int32_t num = 0;
        switch (console::read_number(cin, num)) {
        case console::ReadResult::number: break;
        case console::ReadResult::end: return;
        case console::ReadResult::invalid_at_end: cout << texts::invalid_input; return;
        case console::ReadResult::invalid: cout << texts::invalid_input; continue;
        case console::ReadResult::out_of_range: cout << texts::out_of_range; continue;
        }
        if (num == 0) return;

        cout << texts::factors_heading;
        const std::int32_t fator = decompose(num, [&cout](std::int32_t factor) {
            cout << factor;
            cout << texts::after_factor;
        });

        cout << texts::before_summary;
        cout << num;
        cout << texts::before_count;
        cout << fator;
        cout << texts::after_count;
        if (fator == 1) cout << texts::prime_remark;

        // The result must be on screen while the program waits, also when
        // the output goes through a pipe such as `fatores | tee log`.
        cout.flush();
        wait_for_whole_key(console);
        console.clrscr();
    }
}

}  // namespace fatores
