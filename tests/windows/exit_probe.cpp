// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a program in this console and tells how it ended: its whole exit
// status (Wine passes only the low 8 bits of it on to Unix) and whether the
// console's input mode is as it was before the program ran.
//
// Usage: exit_probe [--ctrl-c-ignored] [--no-line-input] [--utf8] PROGRAM
// [ARGUMENTS].
// Ctrl+C reaches every program on the console; this one goes on, to tell how
// PROGRAM ended. With --ctrl-c-ignored, PROGRAM starts with Ctrl+C ignored,
// which it inherits from this program (as "start /b" starts programs). With
// --no-line-input, it starts in a console left without line input and echo,
// as another program may leave it (Enter then gives a lone CR). With --utf8,
// the console's input code page is UTF-8 (65001), as "chcp 65001" sets it.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

BOOL WINAPI outlive_ctrl_c(DWORD) { return TRUE; }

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
