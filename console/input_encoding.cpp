// SPDX-License-Identifier: GPL-3.0-or-later
#include "input_encoding.h"

#include <algorithm>

namespace console {
namespace {

// Turns raw input bytes into text as they arrive, whatever way the reads cut them. The opening
// bytes are held until they match a mark or rule out all three, which settles the form for the
// rest of the input. Plain bytes then pass through unchanged, while UTF-16 is assembled from bytes
// to units to code points and written as UTF-8. The stream buffer drives this from underflow() and
// calls finish() once, when its source ends, to release what is still held.
constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";
constexpr std::string_view utf16_little_endian_mark = "\xFF\xFE";
constexpr std::string_view utf16_big_endian_mark = "\xFE\xFF";
constexpr char32_t replacement_character = 0xFFFD;

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Expects a code point that is no surrogate and at most U+10FFFF; it does not check, so callers
// replace lone halves first. U+20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(char32_t code_point, std::string& text) {
    const auto byte = [](char32_t bits) { return static_cast<char>(static_cast<unsigned char>(bits)); };
    if (code_point < 0x80) {
        text += byte(code_point);
    } else if (code_point < 0x800) {
        text += byte(0xC0 | (code_point >> 6));
        text += byte(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        text += byte(0xE0 | (code_point >> 12));
        text += byte(0x80 | ((code_point >> 6) & 0x3F));
        text += byte(0x80 | (code_point & 0x3F));
    } else {
        text += byte(0xF0 | (code_point >> 18));
        text += byte(0x80 | ((code_point >> 12) & 0x3F));
        text += byte(0x80 | ((code_point >> 6) & 0x3F));
        text += byte(0x80 | (code_point & 0x3F));
    }
}

// True when `start`, shorter than `mark`, may still grow into it.
bool may_become(std::string_view start, std::string_view mark) {
    // An empty start may become any mark, so an empty read decides nothing; a complete mark no
    // longer counts as growing.
    return start.size() < mark.size() && mark.starts_with(start);
}

}  // namespace

void InputEncoding::take(std::string_view bytes, std::string& text) {
    if (form_ == Form::undecided) {
        start_.append(bytes);
        const std::string_view start = start_;
        if (may_become(start, utf8_mark) || may_become(start, utf16_little_endian_mark) ||
            may_become(start, utf16_big_endian_mark)) {
            return;  // the next read tells
        }
        // From here `bytes` views start_, which must therefore stay unchanged until the text has
        // been appended.
        bytes = start;
        if (start.starts_with(utf8_mark)) {
            form_ = Form::bytes;
            bytes.remove_prefix(utf8_mark.size());
        } else if (start.starts_with(utf16_little_endian_mark)) {
            form_ = Form::utf16_little_endian;
            bytes.remove_prefix(utf16_little_endian_mark.size());
        } else if (start.starts_with(utf16_big_endian_mark)) {
            form_ = Form::utf16_big_endian;
            bytes.remove_prefix(utf16_big_endian_mark.size());
        } else {
            form_ = Form::bytes;
        }
    }
    if (form_ == Form::bytes) {
        text.append(bytes);
    } else {
        take_utf16(bytes, text);
    }
    start_.clear();  // taken now, if the bytes came from there
}

void InputEncoding::take_utf16(std::string_view bytes, std::string& text) {
    for (const char next : bytes) {
        const auto byte = static_cast<unsigned char>(next);
        // The held byte outlives the call, so a unit split between two reads still joins: 31 then
        // 00 is 0x0031 in little-endian order.
        if (!odd_byte_held_) {
            odd_byte_ = byte;
            odd_byte_held_ = true;
            continue;
        }
        odd_byte_held_ = false;
        const auto unit = static_cast<char16_t>(form_ == Form::utf16_little_endian ? (byte << 8) | odd_byte_
                                                                                   : (odd_byte_ << 8) | byte);
        take_unit(unit, text);
    }
}

void InputEncoding::take_unit(char16_t unit, std::string& text) {
    // A high half waits for its partner: D83D then DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
    // With any other unit the half becomes U+FFFD, and that unit is then handled on its own below.
    if (high_surrogate_ != 0) {
        const char16_t high = high_surrogate_;
        high_surrogate_ = 0;
        if (is_low_surrogate(unit)) {
            append_utf8(0x10000 + ((char32_t{high} - 0xD800) << 10) + (char32_t{unit} - 0xDC00), text);
            return;
        }
        append_utf8(replacement_character, text);
    }
    if (is_high_surrogate(unit)) {
        high_surrogate_ = unit;
    } else if (is_low_surrogate(unit)) {
        append_utf8(replacement_character, text);
    } else {
        append_utf8(unit, text);
    }
}

void InputEncoding::finish(std::string& text) {
    if (form_ == Form::undecided) {
        text += start_;
        start_.clear();
        form_ = Form::bytes;
        return;
    }
    if (high_surrogate_ != 0) append_utf8(replacement_character, text);
    if (odd_byte_held_) append_utf8(replacement_character, text);
    high_surrogate_ = 0;
    odd_byte_held_ = false;
}

EncodedInputBuffer::int_type EncodedInputBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    text_.clear();
    // One read may yield no text, such as a mark alone or half a unit, and returning then would
    // look like the end of input. Once ended_ is set, the source is not read again.
    while (text_.empty() && !ended_) {
        // sgetc() makes the source fill its buffer without consuming anything, so in_avail() below
        // can tell how much that read brought.
        if (traits_type::eq_int_type(source_->sgetc(), traits_type::eof())) {
            encoding_.finish(text_);
            ended_ = true;
            break;
        }
        // What the source's last read gave, and no more: asking for more
        // would wait for bytes that may be long in coming.
        const std::streamsize available = std::max<std::streamsize>(source_->in_avail(), 1);
        block_.resize(static_cast<std::size_t>(available));
        block_.resize(static_cast<std::size_t>(source_->sgetn(block_.data(), available)));
        encoding_.take(block_, text_);
    }
    if (text_.empty()) return traits_type::eof();
    // The get area points into text_, so text_ may change only after every character has been
    // taken, which the first test ensures.
    setg(text_.data(), text_.data(), text_.data() + text_.size());
    return traits_type::to_int_type(*gptr());
}

}  // namespace console
