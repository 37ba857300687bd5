// SPDX-License-Identifier: GPL-3.0-or-later
// The stream buffers over descriptors: every byte value passes through them
// unchanged and is never taken for the end (char is unsigned on ARM, POWER,
// s390x and RISC-V, signed on x86), blocks longer than a buffer arrive whole
// and in order, the end of input stays the end, a failed write is
// remembered, and the line the cursor stands on is kept.

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <istream>
#include <iterator>
#include <ostream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "console/posix/stream_buffers.h"

namespace {

using console::posix::FdInputBuffer;
using console::posix::FdOutputBuffer;
using Traits = std::char_traits<char>;

// Every byte value, from 255 down to 0: the first byte a buffer is filled
// with is read apart from the others, and a signed char makes 255 the end.
std::string all_byte_values() {
    std::string bytes;
    for (int b = 255; b >= 0; --b) bytes += static_cast<char>(b);
    return bytes;
}

// `length` bytes in which every value comes up, in no period of a buffer,
// with a byte above 0x7F at the start of each 64 KiB.
std::string long_pattern(std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t k = 0; k < length; ++k) bytes[k] = static_cast<char>((k * 7 + k / 251 + 0x80) & 0xFF);
    return bytes;
}

// An open file, unlinked already, that a descriptor reads or writes.
class TemporaryFile {
public:
    TemporaryFile() : file_(std::tmpfile()) {}
    ~TemporaryFile() {
        if (file_ != nullptr) std::fclose(file_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return ::fileno(file_); }

    void write_all(const std::string& bytes) const {
        ASSERT_EQ(::write(fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ASSERT_EQ(::lseek(fd(), 0, SEEK_SET), 0);
    }

    std::string contents() const {
        std::string bytes;
        char block[4096];
        ::lseek(fd(), 0, SEEK_SET);
        for (ssize_t got; (got = ::read(fd(), block, sizeof block)) > 0;) bytes.append(block, static_cast<size_t>(got));
        return bytes;
    }

private:
    std::FILE* file_;
};

TEST(FdStreamBuffers, InputGivesEveryByteValueAsItselfThenTheEndForGood) {
    const std::string bytes = all_byte_values();
    TemporaryFile file;
    file.write_all(bytes);
    FdInputBuffer in(file.fd());
    for (int b = 255; b >= 0; --b) {
        const Traits::int_type got = in.sbumpc();
        ASSERT_FALSE(Traits::eq_int_type(got, Traits::eof())) << "byte " << b << " read as the end";
        EXPECT_EQ(got, b) << "byte " << b;
    }
    EXPECT_TRUE(Traits::eq_int_type(in.sgetc(), Traits::eof()));
    // What is written after the end was seen is not read: the end is final.
    ASSERT_EQ(::write(file.fd(), "7", 1), 1);
    ASSERT_EQ(::lseek(file.fd(), -1, SEEK_END), static_cast<off_t>(bytes.size()));
    EXPECT_TRUE(Traits::eq_int_type(in.sbumpc(), Traits::eof()));
}

TEST(FdStreamBuffers, InputLongerThanTheBufferArrivesWholeAndInOrder) {
    const std::string bytes = long_pattern(3 * 65536 + 12345);
    TemporaryFile file;
    file.write_all(bytes);
    FdInputBuffer buffer(file.fd());
    std::istream in(&buffer);
    const std::string got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(got.size(), bytes.size());
    EXPECT_TRUE(got == bytes) << "the bytes differ";
}

TEST(FdStreamBuffers, OutputWritesEveryByteValueAndBlocksLongerThanTheBuffer) {
    const std::string bytes = all_byte_values() + long_pattern(5 * 8192 + 77) + all_byte_values();
    TemporaryFile file;
    FdOutputBuffer buffer(file.fd(), nullptr);
    std::ostream out(&buffer);
    // Byte by byte (through overflow when the buffer is full), then a block.
    for (std::size_t k = 0; k < 300; ++k) out.put(bytes[k]);
    out.write(bytes.data() + 300, static_cast<std::streamsize>(bytes.size() - 300));
    out.flush();
    EXPECT_TRUE(out.good());
    EXPECT_TRUE(buffer.all_written());
    const std::string written = file.contents();
    ASSERT_EQ(written.size(), bytes.size());
    EXPECT_TRUE(written == bytes) << "the bytes differ";
}

TEST(FdStreamBuffers, OutputKeepsTheLineTheCursorStandsOn) {
    TemporaryFile file;
    FdOutputBuffer buffer(file.fd(), nullptr);
    std::ostream out(&buffer);
    const struct {
        std::string written;
        std::string line;
    } rows[] = {
        {"\nDigite um numero inteiro\t", "Digite um numero inteiro\t"},
        {"\xc3\xa9\xff", "Digite um numero inteiro\t\xc3\xa9\xff"},  // bytes above 0x7F are text too
        {"12\n\n12 Tem  3", "12 Tem  3"},
        {"\n", ""},
        {std::string(5000, '\x80'), std::string(4096, '\x80')},  // its first 4 KiB
    };
    for (const auto& row : rows) {
        out << row.written << std::flush;
        EXPECT_EQ(buffer.current_line(), row.line);
    }
}

// SIGPIPE ignored while a test runs, as the program may find it.
class PipeSignalIgnored {
public:
    PipeSignalIgnored() { ::sigaction(SIGPIPE, &ignore_, &saved_); }
    ~PipeSignalIgnored() { ::sigaction(SIGPIPE, &saved_, nullptr); }
    PipeSignalIgnored(const PipeSignalIgnored&) = delete;
    PipeSignalIgnored& operator=(const PipeSignalIgnored&) = delete;

private:
    struct sigaction ignore_ = make_ignore();
    struct sigaction saved_ = {};

    static struct sigaction make_ignore() {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        return ignore;
    }
};

int broken_pipe_calls = 0;
void count_broken_pipe() { ++broken_pipe_calls; }

TEST(FdStreamBuffers, AWriteThatFailsIsRememberedAndABrokenPipeIsTold) {
    // The reading end closed: nobody will ever read what follows.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    const PipeSignalIgnored ignored;
    broken_pipe_calls = 0;
    FdOutputBuffer buffer(ends[1], count_broken_pipe);
    std::ostream out(&buffer);
    out << "\nPARA ENCERRAR DIGITE ZERO\t" << std::flush;
    EXPECT_FALSE(out.good());
    EXPECT_FALSE(buffer.all_written());
    EXPECT_EQ(broken_pipe_calls, 1);
    ::close(ends[1]);

    // The reading end of a pipe, written: an error, but no broken pipe.
    int read_end[2];
    ASSERT_EQ(::pipe(read_end), 0);
    FdOutputBuffer wrong_end(read_end[0], count_broken_pipe);
    std::ostream to_read_end(&wrong_end);
    to_read_end << "12" << std::flush;
    EXPECT_FALSE(to_read_end.good());
    EXPECT_FALSE(wrong_end.all_written());
    EXPECT_EQ(broken_pipe_calls, 1) << "a write error that is no broken pipe is told as one";
    ::close(read_end[0]);
    ::close(read_end[1]);
}

}  // namespace
