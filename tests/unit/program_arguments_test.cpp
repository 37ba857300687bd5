// The built program started with arguments, as a shell starts it: the exit
// status and what it writes on standard output and standard error. Standard
// input is /dev/null, so a dialogue that starts ends at once after its
// prompt, and shows in the output.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <ostream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "command_line_cases.h"
#include "option_answers.h"
#include "transcript.h"
#include "version.h"

namespace {

struct ProgramRun {
    int status = -1;  // the wait status
    std::string out, err;
};

std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs the program with `arguments`, in a session of its own (no controlling
// terminal), its output and errors collected in files.
ProgramRun run_program(const std::vector<std::string>& arguments) {
    const std::string base = ::testing::TempDir() + "fatores_arguments_" + std::to_string(::getpid());
    const std::string out_path = base + ".out", err_path = base + ".err";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    // FATORES_EMULATOR_ARGV: the emulator that runs the program in a cross
    // build, as string literals each followed by a comma; natively none.
    std::vector<char*> argv;
    for (const char* word : {FATORES_EMULATOR_ARGV FATORES_BINARY}) argv.push_back(const_cast<char*>(word));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(spawned));

    ProgramRun run;
    while (::waitpid(child, &run.status, 0) < 0 && errno == EINTR) {
    }
    run.out = contents(out_path);
    run.err = contents(err_path);
    ::unlink(out_path.c_str());
    ::unlink(err_path.c_str());
    return run;
}

using command_line_cases::Case;
using command_line_cases::Output;

class ProgramArguments : public ::testing::TestWithParam<Case> {};

// Every case of the shared table. Without arguments the dialogue starts: its
// prompt, then the end of the input ends it.
TEST_P(ProgramArguments, ExitStatusAndStreamsAreThoseOfTheCase) {
    const Case& c = GetParam();
    const ProgramRun run = run_program(c.arguments);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), c.status);
    EXPECT_EQ(run.out, c.output == Output::usage      ? option_answers::usage(false)
                       : c.output == Output::version  ? option_answers::version
                       : c.output == Output::dialogue ? transcript::prompt
                                                      : "");
    EXPECT_EQ(run.err, c.refusal.empty() ? "" : command_line_cases::refusal_text(c.refusal));
}

INSTANTIATE_TEST_SUITE_P(Runs, ProgramArguments, ::testing::ValuesIn(command_line_cases::cases(false)),
                         [](const auto& info) { return info.param.name; });

TEST(ProgramVersion, FirstLineIsTheNameAndTheProjectVersion) {
    const ProgramRun run = run_program({"--version"});
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), std::string("fatores ") + FATORES_VERSION + "\n");
}

}  // namespace
