// SPDX-License-Identifier: GPL-3.0-or-later
// Checks that clrscr() blanks the whole screen buffer as it is when called,
// not as it was at the start: the buffer is widened and heightened and given
// another text attribute after the start, every cell is filled with "x",
// then the screen is cleared and read back.
//
// Prints how many rows are left with a cell that is not a blank in the
// attribute now in effect, and where the cursor is; exits with 0 when none
// is and the cursor is at the top-left, with 1 otherwise, and with 2 when
// the buffer cannot be resized or read.

#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "console/console.h"

int main() {
    console::Session session{"screen_probe: a saida nao pode ser escrita por completo\n"};
    const HANDLE screen = ::CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (screen == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(screen, &info)) {
        std::cout << "sem consola\n";
        return 2;
    }
    const COORD size{static_cast<SHORT>(info.dwSize.X + 40), static_cast<SHORT>(info.dwSize.Y + 10)};
    const WORD attribute = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY | BACKGROUND_BLUE;
    if (!::SetConsoleScreenBufferSize(screen, size) || !::SetConsoleTextAttribute(screen, attribute)) {
        std::cout << "o tamanho nao muda\n";
        return 2;
    }
    const DWORD cells = static_cast<DWORD>(size.X) * static_cast<DWORD>(size.Y);
    DWORD done = 0;
    ::FillConsoleOutputCharacterA(screen, 'x', cells, COORD{0, 0}, &done);
    ::FillConsoleOutputAttribute(screen, FOREGROUND_GREEN, cells, COORD{0, 0}, &done);

    session.clrscr();

    int rows_left = 0;
    std::vector<char> characters(static_cast<std::size_t>(size.X));
    std::vector<WORD> attributes(static_cast<std::size_t>(size.X));
    for (SHORT row = 0; row < size.Y; ++row) {
        DWORD read_characters = 0;
        DWORD read_attributes = 0;
        if (!::ReadConsoleOutputCharacterA(screen, characters.data(), size.X, COORD{0, row}, &read_characters) ||
            !::ReadConsoleOutputAttribute(screen, attributes.data(), size.X, COORD{0, row}, &read_attributes) ||
            read_characters != static_cast<DWORD>(size.X) || read_attributes != static_cast<DWORD>(size.X)) {
            std::cout << "ilegivel\n";
            return 2;
        }
        bool blank = true;
        for (SHORT column = 0; column < size.X; ++column) {
            blank = blank && characters[column] == ' ' && attributes[column] == attribute;
        }
        if (!blank) ++rows_left;
    }
    ::GetConsoleScreenBufferInfo(screen, &info);
    std::cout << "buffer " << size.X << "x" << size.Y << ", linhas por limpar " << rows_left << ", cursor "
              << info.dwCursorPosition.X << " " << info.dwCursorPosition.Y << '\n';
    const bool cleared = rows_left == 0 && info.dwCursorPosition.X == 0 && info.dwCursorPosition.Y == 0;
    return cleared ? 0 : 1;
}
