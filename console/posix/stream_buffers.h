// SPDX-License-Identifier: GPL-3.0-or-later
// Stream buffers over file descriptors, for the standard input and output.
//
// They replace the C library's buffering so that the program knows exactly
// what happened to each byte: a failed write is remembered (the transcript
// is then incomplete, which the exit status must tell), and the end of input
// is final once seen. A terminal or a pipe is read and written through a
// description of the program's own that never waits, and every wait for it
// is the program's one wait, where signals act.
#pragma once

#include <array>
#include <streambuf>
#include <string>
#include <string_view>

#include "../output_buffer.h"

namespace console::posix {

// Reads a descriptor in large blocks; a terminal still delivers a line per
// read. End of input and read errors both end the input, for good.
class FdInputBuffer final : public std::streambuf {
public:
    explicit FdInputBuffer(int fd);
    ~FdInputBuffer() override;
    FdInputBuffer(const FdInputBuffer&) = delete;
    FdInputBuffer& operator=(const FdInputBuffer&) = delete;

protected:
    int_type underflow() override;

private:
    int fd_;
    int own_;  // the program's own description of fd_, or -1
    bool ended_ = false;
    std::array<char, 65536> buffer_{};
};

// Writes a descriptor when the buffer is full and on every sync.
class FdOutputBuffer final : public OutputBuffer {
public:
    // Called when a write finds the reading end of a pipe closed (possible
    // only with SIGPIPE ignored, which otherwise ends the program): nobody
    // will ever read what follows, so going on makes no sense.
    using BrokenPipeAction = void (*)();

    FdOutputBuffer(int fd, BrokenPipeAction on_broken_pipe);
    ~FdOutputBuffer() override;
    FdOutputBuffer(const FdOutputBuffer&) = delete;
    FdOutputBuffer& operator=(const FdOutputBuffer&) = delete;

    // What was written after the last line feed (its first 4 KiB): on a
    // terminal, the start of the line the cursor stands on.
    const std::string& current_line() const { return current_line_; }

    // How many bytes were handed to the descriptor so far: when it has not
    // grown, nothing was written since.
    unsigned long long written() const { return written_; }

private:
    bool write_out(std::string_view bytes) override;
    void taken(std::string_view bytes) override;

    int fd_;
    int own_;  // the program's own description of fd_, or -1
    BrokenPipeAction on_broken_pipe_;
    std::string current_line_;
    unsigned long long written_ = 0;
};

}  // namespace console::posix
