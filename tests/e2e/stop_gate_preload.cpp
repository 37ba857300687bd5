// Loaded into the program by the dynamic linker (LD_PRELOAD) for a test of
// a continue that comes while the program stops itself: its raise(SIGTSTP)
// first creates the file FATORES_STOP_GATE names with ".reached" added, then
// waits until the file itself exists, and only then raises the signal. The
// test sends its continue in between. Everything here is async-signal-safe:
// the raise comes from a signal handler.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

char gate[4096];
char reached[4096 + 8];
using Raise = int (*)(int);
Raise real_raise = nullptr;

__attribute__((constructor)) void read_gate() {
    real_raise = reinterpret_cast<Raise>(::dlsym(RTLD_NEXT, "raise"));
    const char* name = std::getenv("FATORES_STOP_GATE");
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    if (length == 0 || length >= sizeof gate) return;
    std::memcpy(gate, name, length + 1);
    std::memcpy(reached, name, length + 1);
    std::memcpy(reached + length, ".reached", sizeof ".reached");
}

}  // namespace

// The C library names the parameter with a reserved name.
extern "C" int raise(int signal_number) {  // NOLINT(readability-inconsistent-declaration-parameter-name)
    if (signal_number == SIGTSTP && gate[0] != '\0') {
        const int saved_errno = errno;
        const int mark = ::open(reached, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (mark >= 0) ::close(mark);
        const struct timespec pause = {0, 10'000'000};
        for (int waited = 0; waited < 3000 && ::access(gate, F_OK) != 0; ++waited) ::nanosleep(&pause, nullptr);
        errno = saved_errno;
    }
    return real_raise(signal_number);
}
