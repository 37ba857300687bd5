// SPDX-License-Identifier: GPL-3.0-or-later
// Stream buffers over Windows handles, for the standard input and output.
//
// Both streams are text streams, as Windows programs expect: a line feed
// written goes out as carriage return and line feed; on input a carriage
// return and line feed become a line feed, and Ctrl+Z (byte 26) ends it.
//
// They replace the C library's buffering so that the program knows exactly
// what happened to each byte: a failed write is remembered (the transcript is
// then incomplete, which the exit status must tell), and the end of input is
// final once seen.
#pragma once

#include <array>
#include <streambuf>
#include <string>

#include <windows.h>

#include "../input_encoding.h"
#include "../output_buffer.h"
#include "text_mode_input.h"

namespace console::windows {

// Reads a handle in blocks; a console delivers a line per read. The blocks
// stay well below 64 KiB, the most older consoles take in one call. A file
// or a pipe may begin with a byte-order mark (see InputEncoding); its text
// is folded after it is decoded, so that CR LF and Ctrl+Z are characters of
// the text, whatever its encoding.
// End of input, a Ctrl+Z and read errors all end the input, for good. A read
// interrupted by Ctrl+C or Ctrl+Break at the console does not: it returns no
// bytes, and the console's control handling is about to end the program,
// unless the program was started with Ctrl+C ignored.
//
// A console is read with ReadConsoleA, not ReadFile: since Windows 8 an
// interrupted ReadFile of a console looks like the end of the input (no
// bytes, no error), while ReadConsoleA reports the interruption, and returns
// the Ctrl+Z of a Ctrl+Z line as a byte instead of no bytes.
class TextInputBuffer final : public std::streambuf {
public:
    // `on_interrupted` is called when a read of `handle` is interrupted;
    // when it returns, the read is retried.
    TextInputBuffer(HANDLE handle, void (*on_interrupted)());

protected:
    int_type underflow() override;

private:
    DWORD read_block();

    HANDLE handle_;                   // the handle read from; not owned
    bool from_console_;               // handle_ is a console's input
    bool decodes_marks_;              // handle_ is a file or a pipe
    void (*on_interrupted_)();        // what an interrupted read calls
    InputEncoding encoding_;          // the byte-order mark, if any
    TextModeInput text_;              // the line ends folded so far
    std::array<char, 8192> block_{};  // the bytes of the last read
    std::string decoded_;             // their characters
    std::string buffer_;              // their text, not yet taken
};

// Writes a handle when the buffer is full and on every sync.
class TextOutputBuffer final : public OutputBuffer {
public:
    // Called when a write finds that the pipe's reader has left (as after
    // `fatores | more`, once more is quit): nobody will ever read what
    // follows, so going on makes no sense. Windows has no signal for it.
    using ReaderGoneAction = void (*)();

    TextOutputBuffer(HANDLE handle, ReaderGoneAction on_reader_gone)
        : handle_(handle), on_reader_gone_(on_reader_gone) {}

private:
    bool write_out(std::string_view bytes) override;

    HANDLE handle_;                                          // the handle written to; not owned
    ReaderGoneAction on_reader_gone_;                        // what a write to a pipe nobody reads calls
    std::array<char, 2 * capacity> line_ends_translated_{};  // the bytes with CR LF line ends
};

}  // namespace console::windows
