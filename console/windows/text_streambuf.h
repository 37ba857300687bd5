// Stream buffers over Windows handles, for the standard input and output.
//
// Both streams are text streams, as Windows programs expect: a line feed
// written goes out as carriage return and line feed, carriage returns read
// are dropped, and Ctrl+Z (byte 26) read ends the input.
//
// They replace the C library's buffering so that the program knows exactly
// what happened to each byte: a failed write is remembered (the transcript is
// then incomplete, which the exit status must tell), and the end of input is
// final once seen.
#pragma once

#include <array>
#include <streambuf>

#include <windows.h>

namespace console::windows {

// Reads a handle in blocks; a console delivers a line per read. The blocks
// stay well below 64 KiB, the most older consoles take in one call.
// End of input, a Ctrl+Z and read errors all end the input, for good.
class TextInputBuffer final : public std::streambuf {
public:
    explicit TextInputBuffer(HANDLE handle) : handle_(handle) {}

protected:
    int_type underflow() override;

private:
    HANDLE handle_;                       // the handle read from; not owned
    bool ended_ = false;                  // the input has ended for good
    std::array<char, 8192> buffer_{};     // the bytes read and not yet taken
};

// Writes a handle when the buffer is full and on every sync.
class TextOutputBuffer final : public std::streambuf {
public:
    explicit TextOutputBuffer(HANDLE handle);

    // False once any byte could not be written.
    bool all_written() const { return all_written_; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool write_pending();
    bool write_all(const char* bytes, DWORD length);

    HANDLE handle_;                       // the handle written to; not owned
    bool all_written_ = true;             // no write has failed yet
    std::array<char, 8192> buffer_{};     // the text not yet written
    std::array<char, 2 * 8192> line_ends_translated_{};  // buffer_ with CR LF line ends
};

}  // namespace console::windows
