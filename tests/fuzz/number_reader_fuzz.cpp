// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes read_number: reads until the input is used up, over a whole buffer
// and over one that hands out a byte at a time, and checks every read against
// the independent oracle: the same result, the same value, the same place to
// go on from. Every read takes at least one character or ends the input.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>

#include "console/console.h"
#include "fuzz_check.h"
#include "number_oracle.h"

namespace {

// A stream buffer that refills its get area one byte at a time, as a
// terminal or a pipe may, so no read can lean on the whole input being there.
class BytewiseSource final : public std::streambuf {
public:
    explicit BytewiseSource(std::string_view text) : text_(text) {}
    std::size_t taken() const { return gptr() == nullptr ? next_ : next_ - static_cast<std::size_t>(egptr() - gptr()); }

protected:
    int_type underflow() override {
        if (gptr() != nullptr && gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (next_ == text_.size()) return traits_type::eof();
        current_ = text_[next_++];
        setg(&current_, &current_, &current_ + 1);
        return traits_type::to_int_type(current_);
    }

private:
    std::string_view text_;
    std::size_t next_ = 0;
    char current_ = 0;
};

std::size_t taken(std::istringstream& in) {
    return static_cast<std::size_t>(in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in));
}

template <typename Taken>
void read_all(std::string_view input, std::istream& in, Taken taken_so_far) {
    using console::ReadResult;
    std::size_t at = 0;
    for (std::size_t reads = 0;; ++reads) {
        FUZZ_CHECK(reads <= input.size());  // each read takes a character
        constexpr std::int32_t untouched = 0x5a5a5a5a;
        std::int32_t num = untouched;
        const ReadResult result = console::read_number(in, num);
        const oracle::Read expected = oracle::read_at(input, at);
        const std::size_t now = taken_so_far();

        FUZZ_CHECK(result == expected.result);
        FUZZ_CHECK(now == expected.end);
        if (result == ReadResult::number) {
            FUZZ_CHECK(num == expected.value);
        } else {
            FUZZ_CHECK(num == untouched);
        }
        if (result == ReadResult::end || result == ReadResult::invalid_at_end) {
            FUZZ_CHECK(now == input.size());
            return;
        }
        FUZZ_CHECK(now > at);
        at = now;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    std::istringstream whole{std::string(input)};
    read_all(input, whole, [&] { return taken(whole); });

    BytewiseSource bytes(input);
    std::istream bytewise(&bytes);
    read_all(input, bytewise, [&] { return bytes.taken(); });
    return 0;
}
