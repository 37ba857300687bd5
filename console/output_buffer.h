// SPDX-License-Identifier: GPL-3.0-or-later
// What the stream buffers under std::cout share on every platform: the
// transcript kept until the buffer is full or the stream is flushed, then
// handed to the platform's layer to write whole, and the record of whether
// every byte of it was written, which the exit status tells.
#pragma once

#include <array>
#include <cstddef>
#include <streambuf>
#include <string_view>

namespace console {

class OutputBuffer : public std::streambuf {
public:
    // The most bytes kept before they are written.
    static constexpr std::size_t capacity = 8192;

    // False once any byte could not be written.
    bool all_written() const { return all_written_; }

protected:
    OutputBuffer();

    // Writes `bytes` whole; false when any of them could not be written.
    // Called only while every earlier write succeeded: once one failed, the
    // transcript is lost, and what follows is dropped unwritten.
    virtual bool write_out(std::string_view bytes) = 0;

    // Told of every part of the transcript as it leaves the buffer, before
    // it is written or dropped, for a layer that follows what the program
    // wrote; does nothing unless overridden.
    virtual void taken(std::string_view bytes);

    int_type overflow(int_type c) final;
    int sync() final;

private:
    bool write_pending();

    bool all_written_ = true;              // no write has failed yet
    std::array<char, capacity> buffer_{};  // the transcript not yet written
};

}  // namespace console
