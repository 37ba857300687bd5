// SPDX-License-Identifier: GPL-3.0-or-later
// Starts a program as other Windows programs start console tools, talks to it
// through its standard input, and prints what it wrote, so that the batch
// test can see how fatores behaves when started so.
//
// Usage: start_probe HOW PROGRAM STEP...
//   HOW is one of
//     --no-window       CREATE_NO_WINDOW: a console of its own that has no
//                       window (as .NET's CreateNoWindow, Python's
//                       subprocess with that flag, schedulers, CI agents)
//     --hidden-window   CREATE_NEW_CONSOLE with the window hidden
//                       (STARTF_USESHOWWINDOW and SW_HIDE), as PowerShell's
//                       Start-Process -WindowStyle Hidden and VBScript's
//                       Run with 0 start programs; under Wine only with an
//                       X display, without which it makes no window at all
//     --detached        DETACHED_PROCESS: no console at all
//     --reader-gone     DETACHED_PROCESS, with standard output a pipe whose
//                       reading end this probe closes before the program
//                       starts, as `fatores | more` once more is quit;
//                       nothing is collected
//     --pseudo-console  a pseudo console (ConPTY, as Windows Terminal and
//                       ssh start programs), whose keyboard is then the
//                       program's standard input
//     --message-pipe    DETACHED_PROCESS, with standard input a named pipe
//                       read in message mode, each send one message (as
//                       some programs hand their children named pipes)
//   with standard input and output pipes of this program's; in a pseudo
//   console, what is sent is typed at the console's keyboard, and only the
//   program's standard output is a pipe.
//   Each STEP is one of
//     send:TEXT    writes TEXT to the program's input
//     await:TEXT   waits until the output holds TEXT after what the last
//                  await found
//     close        closes the program's input
//   TEXT may hold \r, \n, \t, \\ and \xHH.
//
// Once the steps are done it waits for the program's end, writes the bytes
// the program wrote to standard output as they came, and exits with the
// program's exit status. When an await or the end does not come within a
// minute, it says so on standard error, ends the program, writes what came,
// and exits with 3.
//
// Wine gives a program started in a pseudo console the standard handles of
// the program that started it, where Windows gives it the console's; so the
// program is started there by this probe once more ("--in-console
// PROGRAM"), which hands it the console's keyboard as its standard input.

#define NTDDI_VERSION 0x0A000006  // NTDDI_WIN10_RS5: the pseudo console
#define _WIN32_WINNT 0x0A00
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD deadline_ms = 60000;  // for each await and for the end
constexpr int probe_failed = 3;

std::string unescaped(const char* text) {
    std::string bytes;
    for (const char* next = text; *next != '\0'; ++next) {
        if (*next != '\\' || next[1] == '\0') {
            bytes += *next;
            continue;
        }
        switch (*++next) {
        case 'r': bytes += '\r'; break;
        case 'n': bytes += '\n'; break;
        case 't': bytes += '\t'; break;
        case 'x': {
            const char digits[3] = {next[1], next[1] != '\0' ? next[2] : '\0', '\0'};
            bytes += static_cast<char>(std::strtoul(digits, nullptr, 16));
            next += std::strlen(digits);
            break;
        }
        default: bytes += *next; break;
        }
    }
    return bytes;
}

// What the program wrote, read on a thread of its own, so that the program
// never blocks on a full pipe.
struct Output {
    HANDLE pipe = nullptr;
    CRITICAL_SECTION lock;
    std::string bytes;

    std::string now() {
        ::EnterCriticalSection(&lock);
        std::string copy = bytes;
        ::LeaveCriticalSection(&lock);
        return copy;
    }
};

DWORD WINAPI collect(void* argument) {
    auto* output = static_cast<Output*>(argument);
    char block[4096];
    DWORD got = 0;
    while (::ReadFile(output->pipe, block, sizeof block, &got, nullptr) && got > 0) {
        ::EnterCriticalSection(&output->lock);
        output->bytes.append(block, got);
        ::LeaveCriticalSection(&output->lock);
    }
    return 0;
}

// Reads and drops what a pseudo console shows: unread, it would fill the
// pipe and stop the console.
DWORD WINAPI drain(void* pipe) {
    char block[4096];
    DWORD got = 0;
    while (::ReadFile(pipe, block, sizeof block, &got, nullptr) && got > 0) {
    }
    return 0;
}

using CreatePseudoConsoleFunction = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, HPCON*);
using ClosePseudoConsoleFunction = void(WINAPI*)(HPCON);

// A function of kernel32 that older Windows lacks, or null.
template <typename Function>
Function kernel_function(const char* name) {
    const FARPROC found = ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), name);
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

std::string quoted(const char* path) { return std::string("\"") + path + "\""; }

// The program started, with this probe's ends of its input and output.
struct Started {
    PROCESS_INFORMATION process{};
    HANDLE input = nullptr;   // what is sent goes here
    HANDLE output = nullptr;  // the program's standard output comes from here
    HPCON console = nullptr;  // the pseudo console, if any
};

// A named pipe whose reading end, given to the program, reads in message
// mode: a read shorter than the message gives part of it and fails with
// ERROR_MORE_DATA, the rest coming with the next reads.
bool create_message_pipe(HANDLE& read, HANDLE& write, SECURITY_ATTRIBUTES& inherited) {
    const std::string name = "\\\\.\\pipe\\fatores-start-probe-" + std::to_string(::GetCurrentProcessId());
    write = ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND,
                               PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
    if (write == INVALID_HANDLE_VALUE) return false;
    read = ::CreateFileA(name.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, &inherited, OPEN_EXISTING, 0, nullptr);
    DWORD mode = PIPE_READMODE_MESSAGE;
    return read != INVALID_HANDLE_VALUE && ::SetNamedPipeHandleState(read, &mode, nullptr, nullptr) != 0;
}

bool start_with_pipes(const std::string& how, const char* program, Started& started) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE input_read = nullptr, output_write = nullptr;
    const bool input_made = how == "--message-pipe" ? create_message_pipe(input_read, started.input, inherited)
                                                    : ::CreatePipe(&input_read, &started.input, &inherited, 0) != 0;
    if (!input_made || !::CreatePipe(&started.output, &output_write, &inherited, 0)) return false;
    ::SetHandleInformation(started.input, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(started.output, HANDLE_FLAG_INHERIT, 0);

    if (how == "--reader-gone") {
        ::CloseHandle(started.output);
        started.output = nullptr;
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_read;
    startup.hStdOutput = output_write;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD flags = DETACHED_PROCESS;
    if (how == "--no-window") flags = CREATE_NO_WINDOW;
    if (how == "--hidden-window") {
        flags = CREATE_NEW_CONSOLE;
        startup.dwFlags |= STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
    }
    std::string command = quoted(program);
    const bool created = ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                          &startup, &started.process) != 0;
    // The program holds its own ends now.
    ::CloseHandle(input_read);
    ::CloseHandle(output_write);
    return created;
}

bool start_in_pseudo_console(const char* self, const char* program, Started& started) {
    const auto create_pseudo_console = kernel_function<CreatePseudoConsoleFunction>("CreatePseudoConsole");
    if (create_pseudo_console == nullptr) {
        std::fputs("start_probe: no pseudo console here\n", stderr);
        return false;
    }
    // The console's keyboard and screen, and the program's standard output.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE keys_read = nullptr, screen_read = nullptr, screen_write = nullptr, output_write = nullptr;
    if (!::CreatePipe(&keys_read, &started.input, nullptr, 0) ||
        !::CreatePipe(&screen_read, &screen_write, nullptr, 0) ||
        !::CreatePipe(&started.output, &output_write, &inherited, 0) ||
        FAILED(create_pseudo_console(COORD{80, 24}, keys_read, screen_write, 0, &started.console))) {
        return false;
    }
    ::SetHandleInformation(started.output, HANDLE_FLAG_INHERIT, 0);
    ::CloseHandle(keys_read);
    ::CloseHandle(screen_write);
    ::CloseHandle(::CreateThread(nullptr, 0, drain, screen_read, 0, nullptr));

    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributes(size);
    STARTUPINFOEXA startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdOutput = output_write;
    startup.StartupInfo.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (!::InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) ||
        !::UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, started.console,
                                     sizeof started.console, nullptr, nullptr)) {
        return false;
    }
    std::string command = quoted(self) + " --in-console " + quoted(program);
    const bool created = ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT,
                                          nullptr, nullptr, &startup.StartupInfo, &started.process) != 0;
    ::DeleteProcThreadAttributeList(startup.lpAttributeList);
    ::CloseHandle(output_write);
    return created;
}

// Inside the pseudo console: runs `program` with the console's keyboard as
// its standard input and this probe's standard output as its own.
int run_in_console(const char* program) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE keyboard = ::CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          &inherited, OPEN_EXISTING, 0, nullptr);
    if (keyboard == INVALID_HANDLE_VALUE) return probe_failed;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = keyboard;
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    std::string command = quoted(program);
    if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        return probe_failed;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string how = argv[1];
    if (how == "--in-console") return run_in_console(argv[2]);

    Started started;
    bool created = false;
    if (how == "--no-window" || how == "--hidden-window" || how == "--detached" || how == "--reader-gone" ||
        how == "--message-pipe") {
        created = start_with_pipes(how, argv[2], started);
    } else if (how == "--pseudo-console") {
        created = start_in_pseudo_console(argv[0], argv[2], started);
    } else {
        return 2;
    }
    if (!created) {
        std::fprintf(stderr, "start_probe: cannot start %s (error %lu)\n", argv[2],
                     static_cast<unsigned long>(::GetLastError()));
        return probe_failed;
    }

    Output output;
    output.pipe = started.output;
    ::InitializeCriticalSection(&output.lock);
    const HANDLE collector = ::CreateThread(nullptr, 0, collect, &output, 0, nullptr);

    bool failed = false;
    std::size_t found_up_to = 0;
    for (int step = 3; step < argc && !failed; ++step) {
        const char* argument = argv[step];
        if (std::strncmp(argument, "send:", 5) == 0) {
            const std::string bytes = unescaped(argument + 5);
            DWORD put = 0;
            failed = !::WriteFile(started.input, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
        } else if (std::strncmp(argument, "await:", 6) == 0) {
            const std::string text = unescaped(argument + 6);
            const DWORD start = ::GetTickCount();
            std::size_t at = std::string::npos;
            while ((at = output.now().find(text, found_up_to)) == std::string::npos &&
                   ::GetTickCount() - start < deadline_ms) {
                ::Sleep(20);
            }
            if (at == std::string::npos) {
                std::fprintf(stderr, "start_probe: waited in vain for \"%s\"\n", argument + 6);
                failed = true;
            } else {
                found_up_to = at + text.size();
            }
        } else if (std::strcmp(argument, "close") == 0) {
            ::CloseHandle(started.input);
            started.input = nullptr;
        } else {
            std::fprintf(stderr, "start_probe: no such step: %s\n", argument);
            failed = true;
        }
    }
    const HANDLE process = started.process.hProcess;
    if (!failed && ::WaitForSingleObject(process, deadline_ms) != WAIT_OBJECT_0) {
        std::fputs("start_probe: the program did not end\n", stderr);
        failed = true;
    }
    if (failed) ::TerminateProcess(process, probe_failed);
    ::WaitForSingleObject(process, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(process, &status);
    if (started.console != nullptr) {
        const auto close_pseudo_console = kernel_function<ClosePseudoConsoleFunction>("ClosePseudoConsole");
        if (close_pseudo_console != nullptr) close_pseudo_console(started.console);
    }

    // The output pipe's writing end went with the program.
    ::WaitForSingleObject(collector, deadline_ms);
    const std::string bytes = output.now();
    DWORD put = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    return failed ? probe_failed : static_cast<int>(status);
}
