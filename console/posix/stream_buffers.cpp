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
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    struct pollfd ready = {fd, events, 0};
    while (::poll(&ready, 1, -1) < 0) {
        if (errno != EINTR) return false;
    }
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

FdOutputBuffer::FdOutputBuffer(int fd, BrokenPipeAction on_broken_pipe) : fd_(fd), on_broken_pipe_(on_broken_pipe) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

void FdOutputBuffer::note_current_line(std::string_view written) {
    static constexpr size_t kept = 4096;
    written_ += written.size();
    const size_t line_feed = written.rfind('\n');
    if (line_feed != std::string_view::npos) {
        current_line_.clear();
        written.remove_prefix(line_feed + 1);
    }
    current_line_.append(written.substr(0, kept - std::min(kept, current_line_.size())));
}

bool FdOutputBuffer::write_pending() {
    const char* next = pbase();
    const char* const stop = pptr();
    note_current_line(std::string_view(next, static_cast<size_t>(stop - next)));
    while (next < stop && all_written_) {
        const ssize_t put = ::write(fd_, next, static_cast<size_t>(stop - next));
        if (put > 0) {
            next += put;
        } else if (put < 0 && (errno == EINTR || waited_until_ready(fd_, POLLOUT))) {
            continue;
        } else {
            all_written_ = false;
            if (put < 0 && errno == EPIPE && on_broken_pipe_ != nullptr) on_broken_pipe_();
        }
    }
    // What could not be written is dropped: keeping it would only make the
    // buffer fill again at once.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return all_written_;
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type c) {
    if (!write_pending()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int FdOutputBuffer::sync() { return write_pending() ? 0 : -1; }

}  // namespace console::posix
