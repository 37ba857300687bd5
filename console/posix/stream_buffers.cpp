/*
 * Moves bytes between descriptors and stream buffers, retrying interrupted calls and waiting in
 * poll() when a non-blocking descriptor is not ready. Input is refilled a block at a time; output
 * is written until nothing remains or a write fails. Output bookkeeping is separate from the
 * writing itself.
 */
#include "stream_buffers.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace console::posix {
namespace {

// A descriptor the program inherited in non-blocking mode (shared with
// whoever started it) reports "try again" instead of waiting; wait here.
bool waited_until_ready(int fd, short events) {
    // Tests the errno left by the caller's failed read or write, so no other call may come in
    // between.
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    struct pollfd ready = {fd, events, 0};
    while (::poll(&ready, 1, -1) < 0) {
        if (errno != EINTR) return false;
    }
    // A hang-up or error also wakes poll(); the caller's retried call then reports it.
    return true;
}

}  // namespace

FdInputBuffer::int_type FdInputBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    while (!ended_) {
        const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
        if (got > 0) {
            setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
            return traits_type::to_int_type(*gptr());
        }
        if (got < 0 && (errno == EINTR || waited_until_ready(fd_, POLLIN))) continue;
        ended_ = true;  // end of input, or an error (closed descriptor, hang-up)
    }
    return traits_type::eof();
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
    const char* next = bytes.data();
    const char* const stop = next + bytes.size();
    while (next < stop) {
        const ssize_t put = ::write(fd_, next, static_cast<size_t>(stop - next));
        if (put > 0) {
            next += put;
        } else if (put < 0 && (errno == EINTR || waited_until_ready(fd_, POLLOUT))) {
            continue;
        } else {
            if (put < 0 && errno == EPIPE && on_broken_pipe_ != nullptr) on_broken_pipe_();
            return false;
        }
    }
    return true;
}

}  // namespace console::posix
