// Stream buffers over file descriptors, for the standard input and output.
//
// They replace the C library's buffering so that the program knows exactly
// what happened to each byte: an interrupted call is retried, a failed write
// is remembered (the transcript is then incomplete, which the exit status
// must tell), and the end of input is final once seen.
#pragma once

#include <array>
#include <streambuf>
#include <string>
#include <string_view>

namespace console::posix {

// Reads a descriptor in large blocks; a terminal still delivers a line per
// read. End of input and read errors both end the input, for good.
class FdInputBuffer final : public std::streambuf {
public:
    explicit FdInputBuffer(int fd) : fd_(fd) {}

protected:
    int_type underflow() override;

private:
    int fd_;
    bool ended_ = false;
    std::array<char, 65536> buffer_{};
};

// Writes a descriptor when the buffer is full and on every sync.
class FdOutputBuffer final : public std::streambuf {
public:
    // Called when a write finds the reading end of a pipe closed (possible
    // only with SIGPIPE ignored, which otherwise ends the program): nobody
    // will ever read what follows, so going on makes no sense.
    using BrokenPipeAction = void (*)();

    FdOutputBuffer(int fd, BrokenPipeAction on_broken_pipe);

    // False once any byte could not be written.
    bool all_written() const { return all_written_; }

    // What was written after the last line feed (its first 4 KiB): on a
    // terminal, the start of the line the cursor stands on.
    const std::string& current_line() const { return current_line_; }

    // How many bytes were handed to the descriptor so far: when it has not
    // grown, nothing was written since.
    unsigned long long written() const { return written_; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool write_pending();
    void note_current_line(std::string_view written);

    int fd_;
    BrokenPipeAction on_broken_pipe_;
    bool all_written_ = true;
    std::string current_line_;
    unsigned long long written_ = 0;
    std::array<char, 8192> buffer_{};
};

}  // namespace console::posix
