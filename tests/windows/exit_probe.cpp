// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a program in this console and tells how it ended: its whole exit
// status (Wine passes only the low 8 bits of it on to Unix) and whether the
// console's input mode is as it was before the program ran.
//
// Usage: exit_probe [--ctrl-c-ignored] [--no-line-input] [--utf8]
// [--held-key] PROGRAM [ARGUMENTS].
// Ctrl+C reaches every program on the console; this one goes on, to tell how
// PROGRAM ended. With --ctrl-c-ignored, PROGRAM starts with Ctrl+C ignored,
// which it inherits from this program (as "start /b" starts programs). With
// --no-line-input, it starts in a console left without line input and echo,
// as another program may leave it (Enter then gives a lone CR). With --utf8,
// the console's input code page is UTF-8 (65001), as "chcp 65001" sets it.
// With --held-key, the console's input holds, before PROGRAM starts, 12 and
// Enter, then 7 held down for two presses and Enter: the presses of a key
// held while nobody reads the console are one record with a repeat count.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "key_record.h"

namespace {

BOOL WINAPI outlive_ctrl_c(DWORD) { return TRUE; }

// 12, Enter, 7 held for two presses, Enter.
bool type_held_key(HANDLE keyboard) {
    const INPUT_RECORD records[] = {
        key_event(true, '1', 0x02, L'1', 0),        key_event(false, '1', 0x02, L'1', 0),
        key_event(true, '2', 0x03, L'2', 0),        key_event(false, '2', 0x03, L'2', 0),
        key_event(true, VK_RETURN, 0x1C, L'\r', 0), key_event(false, VK_RETURN, 0x1C, L'\r', 0),
        key_event(true, '7', 0x08, L'7', 0, 2),     key_event(false, '7', 0x08, L'7', 0),
        key_event(true, VK_RETURN, 0x1C, L'\r', 0), key_event(false, VK_RETURN, 0x1C, L'\r', 0),
    };
    const DWORD count = sizeof records / sizeof records[0];
    DWORD written = 0;
    return ::WriteConsoleInputW(keyboard, records, count, &written) && written == count;
}

}  // namespace

int main() {
    // The command line after this program's name is PROGRAM's.
    const char* line = ::GetCommandLineA();
    const bool quoted = *line == '"';
    for (++line; *line != '\0' && (quoted ? *line != '"' : *line != ' '); ++line) {
    }
    if (quoted && *line == '"') ++line;
    while (*line == ' ') ++line;
    const auto take_option = [&line](const char* option) {
        const std::size_t length = std::strlen(option);
        if (std::strncmp(line, option, length) != 0) return false;
        line += length;
        return true;
    };
    const bool ctrl_c_ignored = take_option("--ctrl-c-ignored ");
    const bool no_line_input = take_option("--no-line-input ");
    const bool utf8 = take_option("--utf8 ");
    const bool held_key = take_option("--held-key ");
    std::string command = line;

    const HANDLE keyboard = ::CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode_before = 0;
    if (command.empty() || !::GetConsoleMode(keyboard, &mode_before)) return 2;
    if (no_line_input) {
        mode_before &= ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
        if (!::SetConsoleMode(keyboard, mode_before)) return 2;
    }
    if (utf8 && !::SetConsoleCP(CP_UTF8)) return 2;
    if (held_key && !type_held_key(keyboard)) return 2;
    ::SetConsoleCtrlHandler(outlive_ctrl_c, TRUE);
    if (ctrl_c_ignored) ::SetConsoleCtrlHandler(nullptr, TRUE);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        return 2;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    DWORD mode_after = 0;
    ::GetConsoleMode(keyboard, &mode_after);
    std::printf("\nestado 0x%08lX, modo %s\n", static_cast<unsigned long>(status),
                mode_after == mode_before ? "igual" : "mudado");
    return 0;
}
