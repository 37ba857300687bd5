#include "text_streambuf.h"

#include <algorithm>

namespace console::windows {
namespace {

constexpr char carriage_return = '\r';
constexpr char end_of_text_file = '\x1a';  // Ctrl+Z

}  // namespace

TextInputBuffer::int_type TextInputBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    while (!ended_) {
        DWORD got = 0;
        const auto size = static_cast<DWORD>(buffer_.size());
        if (!::ReadFile(handle_, buffer_.data(), size, &got, nullptr) || got == 0) {
            // The end of a file or pipe, a console's Ctrl+Z line, or an error
            // (no standard input, a broken pipe): the input is over.
            ended_ = true;
            break;
        }
        char* const begin = buffer_.data();
        char* stop = begin + got;
        char* const ctrl_z = std::find(begin, stop, end_of_text_file);
        if (ctrl_z != stop) {
            // What stands before the Ctrl+Z is still delivered.
            stop = ctrl_z;
            ended_ = true;
        }
        stop = std::remove(begin, stop, carriage_return);
        if (stop != begin) {
            setg(begin, begin, stop);
            return traits_type::to_int_type(*gptr());
        }
    }
    return traits_type::eof();
}

TextOutputBuffer::TextOutputBuffer(HANDLE handle) : handle_(handle) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool TextOutputBuffer::write_all(const char* bytes, DWORD length) {
    while (length > 0) {
        DWORD put = 0;
        if (!::WriteFile(handle_, bytes, length, &put, nullptr) || put == 0) return false;
        bytes += put;
        length -= put;
    }
    return true;
}

bool TextOutputBuffer::write_pending() {
    char* translated = line_ends_translated_.data();
    for (const char* next = pbase(); next < pptr(); ++next) {
        if (*next == '\n') *translated++ = carriage_return;
        *translated++ = *next;
    }
    if (all_written_) {
        const auto length = static_cast<DWORD>(translated - line_ends_translated_.data());
        all_written_ = write_all(line_ends_translated_.data(), length);
    }
    // What could not be written is dropped: keeping it would only make the
    // buffer fill again at once.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return all_written_;
}

TextOutputBuffer::int_type TextOutputBuffer::overflow(int_type c) {
    if (!write_pending()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int TextOutputBuffer::sync() { return write_pending() ? 0 : -1; }

}  // namespace console::windows
