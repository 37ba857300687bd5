// SPDX-License-Identifier: GPL-3.0-or-later
#include "stream_buffers.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "terminal.h"
#include "wait.h"

namespace console::posix {
namespace {

// A terminal and a pipe hold a read or a write back; a file never does.
// Only for what `fd` itself may do: the read end of a pipe, opened anew for
// writing, would take the writes.
int own_description_if_it_waits(int fd, int flags) {
    struct stat file {};
    if (fd < 0 || ::fstat(fd, &file) != 0) return -1;
    const int access = ::fcntl(fd, F_GETFL);
    if (access < 0 || ((access & O_ACCMODE) != O_RDWR && (access & O_ACCMODE) != (flags & O_ACCMODE))) return -1;
    if (!S_ISCHR(file.st_mode) && !S_ISFIFO(file.st_mode)) return -1;
    return open_own_description(fd, flags | O_NONBLOCK);
}

// After a call on `fd` found it not ready ("try again"): waits until it is,
// taking what comes meanwhile; false when it cannot be waited on.
bool waited_until_ready(int fd, short events) {
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    for (;;) {
        const Event event = wait_for(fd, events, -1);
        if (event.what == Happened::input || event.what == Happened::writable) return true;
        if (event.what == Happened::failed) return false;
        the_terminal().respond(event);
    }
}

}  // namespace

FdInputBuffer::FdInputBuffer(int fd) : fd_(fd), own_(own_description_if_it_waits(fd, O_RDONLY)) {}

FdInputBuffer::~FdInputBuffer() {
    if (own_ >= 0) ::close(own_);
}

FdInputBuffer::int_type FdInputBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const int from = own_ >= 0 ? own_ : fd_;
    bool refused = false;  // the last read was refused in the background
    while (!ended_) {
        if (refused) {
            // Another job's keys: no end of input. Looked at again a moment later.
            const Event event = wait_for(-1, 0, 50);
            if (event.what != Happened::timeout) the_terminal().respond(event);
        }
        const ssize_t got = ::read(from, buffer_.data(), buffer_.size());
        if (got > 0) {
            setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
            return traits_type::to_int_type(*gptr());
        }
        refused = got < 0 && errno == EIO && refused_in_the_background(from);
        if (refused || (got < 0 && (errno == EINTR || waited_until_ready(from, POLLIN)))) continue;
        ended_ = true;  // end of input, or an error (closed descriptor, hang-up)
    }
    return traits_type::eof();
}

FdOutputBuffer::FdOutputBuffer(int fd, BrokenPipeAction on_broken_pipe)
    : fd_(fd), own_(own_description_if_it_waits(fd, O_WRONLY)), on_broken_pipe_(on_broken_pipe) {}

FdOutputBuffer::~FdOutputBuffer() {
    if (own_ >= 0) ::close(own_);
}

void FdOutputBuffer::taken(std::string_view bytes) {
    static constexpr size_t kept = 4096;
    written_ += bytes.size();
    const size_t line_feed = bytes.rfind('\n');
    if (line_feed != std::string_view::npos) {
        current_line_.clear();
        bytes.remove_prefix(line_feed + 1);
    }
    // With 4000 bytes kept and 200 arriving, only 96 are appended; at 4096 the rest of the line is
    // dropped, though still counted in written_.
    current_line_.append(bytes.substr(0, kept - std::min(kept, current_line_.size())));
}

bool FdOutputBuffer::write_out(std::string_view bytes) {
    const int to = own_ >= 0 ? own_ : fd_;
    const char* next = bytes.data();
    const char* const stop = next + bytes.size();
    while (next < stop) {
        const ssize_t put = ::write(to, next, static_cast<size_t>(stop - next));
        if (put > 0) {
            next += put;
        } else if (put < 0 && (errno == EINTR || waited_until_ready(to, POLLOUT))) {
            continue;
        } else {
            if (put < 0 && errno == EPIPE) {
                // Nobody reads the output any more. Unless the program was
                // started with SIGPIPE ignored, it ends of it, as it would
                // have at once had the signal not been held.
                if (takes_broken_pipes()) the_terminal().respond({Happened::death_asked, SIGPIPE});
                if (on_broken_pipe_ != nullptr) on_broken_pipe_();
            }
            return false;
        }
    }
    return true;
}

}  // namespace console::posix
