// SPDX-License-Identifier: GPL-3.0-or-later
#include "output_buffer.h"

namespace console {

OutputBuffer::OutputBuffer() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

void OutputBuffer::taken(std::string_view) {}

bool OutputBuffer::write_pending() {
    const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    taken(pending);
    if (all_written_) all_written_ = write_out(pending);
    // What could not be written is dropped: keeping it would only make the
    // buffer fill again at once.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return all_written_;
}

OutputBuffer::int_type OutputBuffer::overflow(int_type c) {
    if (!write_pending()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int OutputBuffer::sync() { return write_pending() ? 0 : -1; }

}  // namespace console
