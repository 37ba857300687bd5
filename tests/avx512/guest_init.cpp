// SPDX-License-Identifier: GPL-3.0-or-later
// The first and only process of the emulated machine that tests/avx512/check.sh
// boots: it runs each test program it names on the serial console, says how
// each ended, and powers the machine off. The kernel hands it the programs
// (its command line's words after "--") and GoogleTest's filter (a word
// GTEST_FILTER=..., put into the environment).
#include <sys/reboot.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace {

// How `program` ended: its exit status, or 128 plus the signal that ended it,
// as a shell says it.
int run(const char* program) {
    const pid_t child = fork();
    if (child == 0) {
        execl(program, program, static_cast<char*>(nullptr));
        std::perror(program);
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return 126;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
    for (int k = 1; k < argc; ++k) {
        const int status = run(argv[k]);
        std::printf("== %s ended with %d\n", argv[k], status);
        std::fflush(stdout);
    }
    std::printf("== all ended\n");
    std::fflush(stdout);
    // The serial line sends what was written after the write returns; a
    // power-off before it has gone would lose the last lines.
    tcdrain(STDOUT_FILENO);
    sync();
    reboot(RB_POWER_OFF);
    return 0;
}
