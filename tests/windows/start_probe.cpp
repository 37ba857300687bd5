// Starts a program as other Windows programs start console tools, talks to it
// through its standard input, and prints what it wrote, so that the batch
// test can see how fatores behaves when started so.
//
// Usage: start_probe HOW PROGRAM STEP...
//   HOW is one of
//     --no-window       CREATE_NO_WINDOW: a console of its own that has no
//                       window (as .NET's CreateNoWindow, Python's
//                       subprocess with that flag, schedulers, CI agents)
//     --detached        DETACHED_PROCESS: no console at all
//   with standard input and output pipes of this program's.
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

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string how = argv[1];
    if (how != "--no-window" && how != "--detached") return 2;

    // The program's input and output: the ends of two pipes it inherits.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE input_read = nullptr, input_write = nullptr, output_read = nullptr, output_write = nullptr;
    if (!::CreatePipe(&input_read, &input_write, &inherited, 0) ||
        !::CreatePipe(&output_read, &output_write, &inherited, 0)) {
        return 2;
    }
    ::SetHandleInformation(input_write, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(output_read, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_read;
    startup.hStdOutput = output_write;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    const DWORD flags = how == "--no-window" ? CREATE_NO_WINDOW : DETACHED_PROCESS;

    std::string command = std::string("\"") + argv[2] + "\"";
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                          &process)) {
        std::fprintf(stderr, "start_probe: cannot start %s (error %lu)\n", argv[2],
                     static_cast<unsigned long>(::GetLastError()));
        return probe_failed;
    }
    // The program holds its own ends now.
    ::CloseHandle(input_read);
    ::CloseHandle(output_write);

    Output output;
    output.pipe = output_read;
    ::InitializeCriticalSection(&output.lock);
    const HANDLE collector = ::CreateThread(nullptr, 0, collect, &output, 0, nullptr);

    bool failed = false;
    std::size_t found_up_to = 0;
    for (int step = 3; step < argc && !failed; ++step) {
        const char* argument = argv[step];
        if (std::strncmp(argument, "send:", 5) == 0) {
            const std::string bytes = unescaped(argument + 5);
            DWORD put = 0;
            failed = !::WriteFile(input_write, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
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
            ::CloseHandle(input_write);
            input_write = nullptr;
        } else {
            std::fprintf(stderr, "start_probe: no such step: %s\n", argument);
            failed = true;
        }
    }
    if (!failed && ::WaitForSingleObject(process.hProcess, deadline_ms) != WAIT_OBJECT_0) {
        std::fputs("start_probe: the program did not end\n", stderr);
        failed = true;
    }
    if (failed) ::TerminateProcess(process.hProcess, probe_failed);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);

    // The output pipe's writing end went with the program.
    ::WaitForSingleObject(collector, deadline_ms);
    const std::string bytes = output.now();
    DWORD put = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    return failed ? probe_failed : static_cast<int>(status);
}
