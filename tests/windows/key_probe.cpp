// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the code of every key getch() returns, one per line, so that the
// end-to-end tests can see what keys deliver. A "q" ends it.
//
// With "--records CODE_PAGE" it first sets the console's input code page and
// writes into the console's input the records of keys that a terminal
// cannot send: a held key, characters beyond ASCII, a character composed
// with Alt on the numeric keypad; then a "q".

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "console/console.h"
#include "key_record.h"

namespace {

bool write_records(UINT code_page) {
    const HANDLE keyboard = ::CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
    if (keyboard == INVALID_HANDLE_VALUE || !::SetConsoleCP(code_page)) return false;
    const DWORD alt = LEFT_ALT_PRESSED | NUMLOCK_ON;
    const std::vector<INPUT_RECORD> records{
        key_event(true, 'A', 0x1E, L'a', 0, 3),  // "a" held for three presses
        key_event(false, 'A', 0x1E, L'a', 0),
        key_event(true, 'B', 0x30, L'b', 0),
        key_event(true, VK_OEM_1, 0x27, L'\u00e7', 0),  // a key that types c cedilla
        key_event(true, VK_MENU, 0x38, 0, alt),         // Alt and keypad 1 3 0: e acute
        key_event(true, VK_NUMPAD1, 0x4F, 0, alt),
        key_event(false, VK_NUMPAD1, 0x4F, 0, alt),
        key_event(true, VK_NUMPAD3, 0x51, 0, alt),
        key_event(false, VK_NUMPAD3, 0x51, 0, alt),
        key_event(true, VK_NUMPAD0, 0x52, 0, alt),
        key_event(false, VK_NUMPAD0, 0x52, 0, alt),
        key_event(false, VK_MENU, 0x38, L'\u00e9', NUMLOCK_ON),
        key_event(true, VK_UP, 0x48, 0, ENHANCED_KEY, 2),  // Up held for two presses
        key_event(true, 'Q', 0x10, L'q', 0),
    };
    DWORD written = 0;
    return ::WriteConsoleInputW(keyboard, records.data(), static_cast<DWORD>(records.size()), &written) &&
           written == records.size();
}

}  // namespace

int main(int argc, char** argv) {
    console::Session session{"key_probe: a saida nao pode ser escrita por completo\n"};
    if (argc == 3 && std::strcmp(argv[1], "--records") == 0 &&
        !write_records(static_cast<UINT>(std::strtoul(argv[2], nullptr, 10)))) {
        std::cout << "sem registos\n";
        return 2;
    }
    std::cout << "pronto\n";
    for (;;) {
        const int code = session.getch();
        std::cout << "codigo " << code << '\n';
        if (code == 'q' || code == -1) break;
    }
    return session.finish();
}
