// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded into the program by the dynamic linker (LD_PRELOAD) to hold it at a
// chosen moment, each gate named by a file in an environment variable: the
// program creates that file with ".reached" added, then waits until the file
// itself exists, and only then goes on. The test acts in between.
//
// FATORES_STOP_GATE: the program's own raise(SIGTSTP), once it has given
// the terminal back for a stop and before the stop takes effect, for a
// continue that comes while the program stops itself. The gate keeps to
// async-signal-safe calls, wherever the raise comes from.
//
// FATORES_READ_GATE: the first read of a terminal once the file with
// ".armed" added exists, for a key thrown away between the wait that saw it
// and the read that takes it (the terminal flushes its input on Ctrl+Z).
//
// FATORES_FAULT_ARMED and FATORES_FAULT: the first read of a terminal once
// the file FATORES_FAULT_ARMED names exists makes the fault FATORES_FAULT
// names (segv, abort; on x86 also ill, trap, fpe), as a slip in the program
// would, for the signals that come from a fault and cannot wait.
//
// FATORES_FAULT_AT_MODE and FATORES_FAULT: the first settings of the terminal
// of the mode FATORES_FAULT_AT_MODE names, once they are set, make the
// fault: "key_wait" (no line input, no signal keys), "line_editor" (no line
// input, the signal keys kept: Readline's).

// The C library's headers may define read() inline, checked, for a build
// with _FORTIFY_SOURCE; this library defines the function itself.
#undef _FORTIFY_SOURCE

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// One gate: the file that opens it, and the marks the program leaves.
struct Gate {
    char opened_by[4096] = {};
    char reached[4096 + 8] = {};
    char armed[4096 + 8] = {};

    void name_from(const char* variable) {
        const char* name = std::getenv(variable);
        const size_t length = name != nullptr ? std::strlen(name) : 0;
        if (length == 0 || length >= sizeof opened_by) return;
        std::memcpy(opened_by, name, length + 1);
        std::memcpy(reached, name, length + 1);
        std::memcpy(reached + length, ".reached", sizeof ".reached");
        std::memcpy(armed, name, length + 1);
        std::memcpy(armed + length, ".armed", sizeof ".armed");
    }

    bool named() const { return opened_by[0] != '\0'; }

    // Says the gate is reached and waits, 30 s at most, until it is opened.
    void pass() const {
        const int saved_errno = errno;
        const int mark = ::open(reached, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (mark >= 0) ::close(mark);
        const struct timespec pause = {0, 10'000'000};
        for (int waited = 0; waited < 3000 && ::access(opened_by, F_OK) != 0; ++waited) ::nanosleep(&pause, nullptr);
        errno = saved_errno;
    }
};

Gate stop_gate;
Gate read_gate;
bool read_gate_passed = false;
const char* fault_armed = nullptr;
const char* fault = nullptr;

// A fault the processor raises where it happens, which no mask can hold
// back, unlike a signal raised or sent. Left uninstrumented, so that a
// sanitizer's own check does not come first.
__attribute__((no_sanitize("address", "undefined"))) void make_fault() {
    if (std::strcmp(fault, "segv") == 0) {
        int* volatile nowhere = nullptr;
        *nowhere = 1;
    } else if (std::strcmp(fault, "abort") == 0) {
        std::abort();
    }
#if defined(__x86_64__) || defined(__i386__)
    else if (std::strcmp(fault, "ill") == 0) {
        asm volatile("ud2");
    } else if (std::strcmp(fault, "trap") == 0) {
        asm volatile("int3");
    } else if (std::strcmp(fault, "fpe") == 0) {
        // Written out: the compiler divides by a number it cannot know
        // without the instruction that faults.
        asm volatile("xorl %%ecx, %%ecx\n\tmovl $1, %%eax\n\tcltd\n\tidivl %%ecx" ::: "eax", "ecx", "edx", "cc");
    }
#endif
}

// Whether `settings` are those of the mode that FATORES_FAULT_AT_MODE names.
bool of_the_mode(const char* mode, const struct termios& settings) {
    if ((settings.c_lflag & ICANON) != 0) return false;
    const bool signal_keys = (settings.c_lflag & ISIG) != 0;
    return std::strcmp(mode, signal_keys ? "line_editor" : "key_wait") == 0;
}
const char* fault_at_mode = nullptr;

using Raise = int (*)(int);
Raise real_raise = nullptr;
using Read = ssize_t (*)(int, void*, size_t);
Read real_read = nullptr;
using SetSettings = int (*)(int, int, const struct termios*);
SetSettings real_tcsetattr = nullptr;

__attribute__((constructor)) void name_gates() {
    real_raise = reinterpret_cast<Raise>(::dlsym(RTLD_NEXT, "raise"));
    real_read = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "read"));
    real_tcsetattr = reinterpret_cast<SetSettings>(::dlsym(RTLD_NEXT, "tcsetattr"));
    stop_gate.name_from("FATORES_STOP_GATE");
    read_gate.name_from("FATORES_READ_GATE");
    fault_armed = std::getenv("FATORES_FAULT_ARMED");
    fault = std::getenv("FATORES_FAULT");
    fault_at_mode = std::getenv("FATORES_FAULT_AT_MODE");
}

}  // namespace

// The C library names the parameters with reserved names.
extern "C" int raise(int signal_number) {  // NOLINT(readability-inconsistent-declaration-parameter-name)
    if (signal_number == SIGTSTP && stop_gate.named()) stop_gate.pass();
    return real_raise(signal_number);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t read(int fd, void* buffer, size_t size) {
    if (read_gate.named() && !read_gate_passed && ::isatty(fd) != 0 && ::access(read_gate.armed, F_OK) == 0) {
        read_gate_passed = true;
        read_gate.pass();
    }
    if (fault_armed != nullptr && fault != nullptr && ::isatty(fd) != 0 && ::access(fault_armed, F_OK) == 0)
        make_fault();
    return real_read(fd, buffer, size);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int tcsetattr(int fd, int when, const struct termios* settings) {
    const int set = real_tcsetattr(fd, when, settings);
    if (set == 0 && fault_at_mode != nullptr && fault != nullptr && of_the_mode(fault_at_mode, *settings)) make_fault();
    return set;
}
