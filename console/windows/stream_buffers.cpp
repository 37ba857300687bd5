// SPDX-License-Identifier: GPL-3.0-or-later
#include "stream_buffers.h"

namespace console::windows {
namespace {

constexpr char carriage_return = '\r';

bool is_console_input(HANDLE handle) {
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

// What a failed write to a pipe says when its reader has left: Windows's
// pipes say the pipe is being closed or not connected, and Wine's writes to
// a Unix pipe say it is broken.
bool reader_gone(DWORD error) {
    return error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_BROKEN_PIPE;
}

}  // namespace

TextInputBuffer::TextInputBuffer(HANDLE handle, void (*on_interrupted)())
    : handle_(handle),
      from_console_(is_console_input(handle)),
      decodes_marks_(::GetFileType(handle) != FILE_TYPE_CHAR),
      on_interrupted_(on_interrupted) {}

DWORD TextInputBuffer::read_block() {
    const auto size = static_cast<DWORD>(block_.size());
    for (;;) {
        DWORD got = 0;
        // A successful read leaves the last error as it was, and an
        // interrupted console read is a successful one, with no bytes.
        ::SetLastError(ERROR_SUCCESS);
        const bool read = from_console_ ? ::ReadConsoleA(handle_, block_.data(), size, &got, nullptr) != 0
                                        : ::ReadFile(handle_, block_.data(), size, &got, nullptr) != 0;
        // A pipe read in message mode gives a message longer than the block
        // in parts, each but the last with ERROR_MORE_DATA: bytes all the same.
        if ((read || ::GetLastError() == ERROR_MORE_DATA) && got > 0) return got;
        // A console's read gives at least one byte unless it was interrupted;
        // other handles are interrupted only when their read is cancelled.
        const bool interrupted = (from_console_ && read) || ::GetLastError() == ERROR_OPERATION_ABORTED;
        if (!interrupted) return 0;
        on_interrupted_();
    }
}

TextInputBuffer::int_type TextInputBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    while (!text_.ended()) {
        // No bytes: the end of a file or pipe, or an error (no standard
        // input, a broken pipe, a console gone). The input is over.
        const DWORD got = read_block();
        std::string_view bytes(block_.data(), got);
        if (decodes_marks_) {
            decoded_.clear();
            if (got > 0) {
                encoding_.take(bytes, decoded_);
            } else {
                encoding_.finish(decoded_);
            }
            bytes = decoded_;
        }
        buffer_.resize(bytes.size());
        const std::size_t length = text_.take(bytes.data(), bytes.size(), buffer_.data());
        if (got == 0) text_.finish();
        if (length > 0) {
            setg(buffer_.data(), buffer_.data(), buffer_.data() + length);
            return traits_type::to_int_type(*gptr());
        }
    }
    return traits_type::eof();
}

bool TextOutputBuffer::write_out(std::string_view bytes) {
    char* translated = line_ends_translated_.data();
    for (const char c : bytes) {
        if (c == '\n') *translated++ = carriage_return;
        *translated++ = c;
    }
    const char* next = line_ends_translated_.data();
    auto length = static_cast<DWORD>(translated - next);
    while (length > 0) {
        DWORD put = 0;
        if (!::WriteFile(handle_, next, length, &put, nullptr)) {
            if (reader_gone(::GetLastError()) && on_reader_gone_ != nullptr) on_reader_gone_();
            return false;
        }
        if (put == 0) return false;
        next += put;
        length -= put;
    }
    return true;
}

}  // namespace console::windows
