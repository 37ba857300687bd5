#include "batch_run.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {
namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

BatchResult run(const std::string& program, const std::string& input, const std::string* output_path) {
    ::signal(SIGPIPE, SIG_IGN);  // a child that ends early must not end the test
    int in[2], out[2], err[2];
    check(::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0 && ::pipe2(err, O_CLOEXEC) == 0, "pipe");
    const pid_t child = ::fork();
    check(child >= 0, "fork");
    if (child == 0) {
        ::setsid();  // no controlling terminal from here on
        ::dup2(in[0], 0);
        if (output_path != nullptr) {
            const int file = ::open(output_path->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (file < 0) ::_exit(126);
            ::dup2(file, 1);
        } else {
            ::dup2(out[1], 1);
        }
        ::dup2(err[1], 2);
        ::signal(SIGPIPE, SIG_DFL);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);

    // Feed the input and drain both outputs together, so that neither side
    // blocks on a full pipe.
    BatchResult result;
    size_t fed = 0;
    int to_child = in[1];
    if (input.empty()) {
        ::close(to_child);
        to_child = -1;
    }
    int from_out = out[0], from_err = err[0];
    while (from_out >= 0 || from_err >= 0 || to_child >= 0) {
        struct pollfd fds[3] = {{from_out, POLLIN, 0}, {from_err, POLLIN, 0}, {to_child, POLLOUT, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            check(false, "poll");
        }
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? from_out : from_err;
            if (fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                (i == 0 ? result.output : result.errors).append(buffer, static_cast<size_t>(got));
            } else {
                ::close(fd);
                fd = -1;
            }
        }
        if (to_child >= 0 && fds[2].revents != 0) {
            const ssize_t put = (fds[2].revents & POLLOUT) ? ::write(to_child, input.data() + fed, input.size() - fed) : -1;
            if (put > 0) fed += static_cast<size_t>(put);
            if (put <= 0 || fed == input.size()) {
                ::close(to_child);
                to_child = -1;
            }
        }
    }
    ::waitpid(child, &result.status, 0);
    return result;
}

}  // namespace

BatchResult run_batch(const std::string& program, const std::string& input) { return run(program, input, nullptr); }

BatchResult run_batch_to_file(const std::string& program, const std::string& input, const std::string& output_path) {
    return run(program, input, &output_path);
}

}  // namespace e2e
