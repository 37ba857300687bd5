// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch_run.h"

#include "program_environment.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace e2e {
namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Puts `fd` on `target` in the child, or leaves `target` closed.
void place(int fd, int target) {
    if (fd < 0) {
        ::close(target);
    } else if (fd != target) {
        ::dup2(fd, target);
    } else {
        ::fcntl(fd, F_SETFD, 0);
    }
}

// Replaces the pipe `out` with a new pseudo-terminal: the test reads its
// master, the program writes its other end, in raw mode and non-blocking.
void open_other_terminal(int (&out)[2]) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    check(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0, "posix_openpt");
    const char* name = ::ptsname(master);
    check(name != nullptr, "ptsname");
    const int other_end = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    check(other_end >= 0, "open the terminal");
    struct termios raw {};
    check(::tcgetattr(other_end, &raw) == 0, "tcgetattr");
    ::cfmakeraw(&raw);
    check(::tcsetattr(other_end, TCSANOW, &raw) == 0, "tcsetattr");
    ::close(out[0]);
    ::close(out[1]);
    out[0] = master;
    out[1] = other_end;
}

// `argv`: the command line, made before the fork.
[[noreturn]] void start_child(char* const* argv, const BatchOptions& options, int in, int out, int err) {
    ::setsid();  // no controlling terminal from here on
    int input = in;
    if (options.input == BatchOptions::Input::dev_null) input = ::open("/dev/null", O_RDONLY);
    if (options.input == BatchOptions::Input::closed) input = -1;
    int output = out;
    if (options.output == BatchOptions::Output::file)
        output = ::open(options.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (options.output == BatchOptions::Output::dev_full) output = ::open("/dev/full", O_WRONLY);
    if (options.output == BatchOptions::Output::closed) output = -1;
    place(err, 2);
    place(input, 0);
    place(output, 1);
    ::signal(SIGPIPE, options.sigpipe_ignored ? SIG_IGN : SIG_DFL);
    // Without a terminal, TERM names nothing the program could use.
    give_program_environment("");
    ::execvp(argv[0], argv);
    ::_exit(127);
}

// The program's command line: FATORES_EMULATOR_ARGV, the emulator that runs
// the program in a cross build (string literals each followed by a comma;
// natively none), then the program and its arguments.
std::vector<std::string> command_line(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {FATORES_EMULATOR_ARGV program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

// Hands out the input pieces in order, each as often as it is repeated,
// with short pieces grouped into blocks so that feeding a gigabyte does not
// take a million system calls.
class InputFeed {
public:
    explicit InputFeed(const std::vector<InputPiece>& pieces) {
        constexpr std::size_t block_size = 1 << 16;
        for (const InputPiece& piece : pieces) {
            if (piece.text.empty() || piece.times == 0) continue;
            const std::size_t per_block = std::max<std::size_t>(1, block_size / piece.text.size());
            const std::size_t group = std::min(per_block, piece.times);
            std::string block;
            for (std::size_t i = 0; i < group; ++i) block += piece.text;
            pieces_.push_back({block, piece.times / group});
            if (piece.times % group != 0) pieces_.push_back({piece.text, piece.times % group});
        }
    }
    bool done() const { return piece_ >= pieces_.size(); }
    const char* data() const { return pieces_[piece_].text.data() + offset_; }
    std::size_t size() const { return pieces_[piece_].text.size() - offset_; }
    void advance(std::size_t count) {
        offset_ += count;
        if (offset_ < pieces_[piece_].text.size()) return;
        offset_ = 0;
        if (++round_ >= pieces_[piece_].times) {
            round_ = 0;
            ++piece_;
        }
    }

private:
    std::vector<InputPiece> pieces_;
    std::size_t piece_ = 0, round_ = 0, offset_ = 0;
};

}  // namespace

// One poll loop over the child's three pipes, each of which may be set up
// broken, closed or slow: splitting it would only spread its state around.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
BatchResult run_batch(const std::string& program, const std::vector<InputPiece>& input, const BatchOptions& options) {
    ::signal(SIGPIPE, SIG_IGN);  // a child that ends early must not end the test
    int in[2], out[2], err[2];
    check(::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0 && ::pipe2(err, O_CLOEXEC) == 0, "pipe");
    if (options.output == BatchOptions::Output::broken_pipe) {
        ::close(out[0]);
        out[0] = -1;
    }
    if (options.output == BatchOptions::Output::other_terminal) {
        open_other_terminal(out);
    } else if (options.slow_reader && out[0] >= 0) {
        check(::fcntl(out[0], F_SETPIPE_SZ, 4096) >= 0, "F_SETPIPE_SZ");
    }
    if (options.nonblocking_pipes) {
        ::fcntl(in[0], F_SETFL, O_NONBLOCK);
        ::fcntl(out[1], F_SETFL, O_NONBLOCK);
    }
    std::vector<std::string> words = command_line(program, options.arguments);
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    check(child >= 0, "fork");
    if (child == 0) start_child(argv.data(), options, in[0], out[1], err[1]);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);

    // Feed the input and drain both outputs together, so that neither side
    // blocks on a full pipe.
    BatchResult result;
    InputFeed feed(input);
    int to_child = in[1];
    if (feed.done() || options.input != BatchOptions::Input::pipe) {
        ::close(to_child);
        to_child = -1;
    }
    int from_out = out[0], from_err = err[0];
    int held_input = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (from_out >= 0 || from_err >= 0 || to_child >= 0) {
        const bool input_held_back = options.nonblocking_pipes && result.output.empty();
        struct pollfd fds[3] = {
            {from_out, POLLIN, 0}, {from_err, POLLIN, 0}, {input_held_back ? -1 : to_child, POLLOUT, 0}};
        const int ready = ::poll(fds, 3, 1000);
        if (ready < 0) {
            if (errno == EINTR) continue;
            check(false, "poll");
        }
        if (ready == 0 && std::chrono::steady_clock::now() > deadline) ::kill(child, SIGKILL);
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? from_out : from_err;
            if (fd < 0 || fds[i].revents == 0) continue;
            const bool slowly = i == 0 && options.slow_reader;
            const ssize_t got = ::read(fd, buffer, slowly ? 512 : sizeof buffer);
            if (got > 0) {
                (i == 0 ? result.output : result.errors).append(buffer, static_cast<size_t>(got));
                if (slowly) ::usleep(1000);
            } else {
                ::close(fd);
                fd = -1;
            }
        }
        if (to_child >= 0 && fds[2].revents != 0) {
            const ssize_t put = (fds[2].revents & POLLOUT) ? ::write(to_child, feed.data(), feed.size()) : -1;
            if (put > 0) feed.advance(static_cast<size_t>(put));
            if (put <= 0 || feed.done()) {
                if (options.keep_input_open && put > 0) {
                    held_input = to_child;
                } else {
                    ::close(to_child);
                }
                to_child = -1;
            }
        }
    }
    if (held_input >= 0) ::close(held_input);
    struct rusage usage {};
    ::wait4(child, &result.status, 0, &usage);
    result.peak_memory_kb = usage.ru_maxrss;
    result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return result;
}

}  // namespace e2e
