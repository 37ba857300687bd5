/*
 * Connects stream buffers to file descriptors, retrying calls a signal interrupts. Input is
 * refilled by one read() when the buffer runs dry; output collects until overflow() or sync()
 * sends it through write_pending(). End of input and a failed write are both remembered.
 */
#include "fd_streambuf.h"

#include <cerrno>
#include <unistd.h>

namespace console::posix {

FdInputBuffer::int_type FdInputBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // Once ended_ is set, later calls report end of file without reading again, even from a
    // terminal that could supply more after Ctrl+D.
    while (!ended_) {
        const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
        if (got > 0) {
            setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
            return traits_type::to_int_type(*gptr());
        }
        if (got < 0 && errno == EINTR) continue;
        ended_ = true;  // end of input, or an error (closed descriptor, hang-up)
    }
    return traits_type::eof();
}

FdOutputBuffer::FdOutputBuffer(int fd, BrokenPipeAction on_broken_pipe)
    : fd_(fd), on_broken_pipe_(on_broken_pipe) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool FdOutputBuffer::write_pending() {
    const char* next = pbase();
    const char* const stop = pptr();
    while (next < stop && all_written_) {
        // write() may take only part: of 100 pending bytes, if 60 go out, the next pass sends 40.
        const ssize_t put = ::write(fd_, next, static_cast<size_t>(stop - next));
        if (put > 0) {
            next += put;
        } else if (put < 0 && errno == EINTR) {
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
    // An eof argument asks only for the flush; not_eof() keeps the result from reading as failure.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int FdOutputBuffer::sync() { return write_pending() ? 0 : -1; }

}  // namespace console::posix
