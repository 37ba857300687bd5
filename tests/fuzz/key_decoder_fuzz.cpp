// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the key decoder with bytes and timeouts. The byte 0xFE stands for
// a timeout, except doubled: "0xFE 0xFE" is the byte 0xFE itself, so every
// byte can still reach the decoder.
//
// Checked after every step: a key press in progress exactly while the
// decoder asks for more; nothing in progress once a key press ends or a
// timeout comes; no key press longer than KeyDecoder::longest_key; and every
// key a code the console can return: a character (a code point, at most
// U+10FFFF, not a surrogate), or 0 with the key number that follows it.

#include <cstddef>
#include <cstdint>

#include "console/posix/key_decoder.h"
#include "fuzz_check.h"

namespace {

using console::Key;
using console::posix::KeyDecoder;

constexpr std::uint8_t timeout_mark = 0xFE;

void check_key(const Key& key) {
    FUZZ_CHECK(key.count() >= 1);
    if (key[0] == 0) {
        FUZZ_CHECK(key.count() == 2);
        FUZZ_CHECK(key[1] > 0 && key[1] <= 255);
    } else {
        FUZZ_CHECK(key.count() == 1);
        FUZZ_CHECK(key[0] > 0 && key[0] <= 0x10FFFF);
        FUZZ_CHECK(key[0] < 0xD800 || key[0] > 0xDFFF);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KeyDecoder decoder;
    int bytes_in_key = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const bool is_timeout = data[i] == timeout_mark && !(i + 1 < size && data[i + 1] == timeout_mark);
        if (is_timeout) {
            const bool was_in_key = decoder.in_key();
            const KeyDecoder::Result result = decoder.timeout();
            FUZZ_CHECK(!decoder.in_key());
            FUZZ_CHECK((result.status == KeyDecoder::Status::need_more) == !was_in_key);
            if (result.status == KeyDecoder::Status::key) check_key(result.key);
            bytes_in_key = 0;
            continue;
        }
        if (data[i] == timeout_mark) ++i;  // the doubled mark: one byte 0xFE

        const KeyDecoder::Result result = decoder.add(data[i]);
        ++bytes_in_key;
        if (result.status == KeyDecoder::Status::need_more) {
            FUZZ_CHECK(decoder.in_key());
            FUZZ_CHECK(bytes_in_key < KeyDecoder::longest_key);
        } else {
            FUZZ_CHECK(!decoder.in_key());
            if (result.status == KeyDecoder::Status::key) check_key(result.key);
            bytes_in_key = 0;
        }
    }
    return 0;
}
