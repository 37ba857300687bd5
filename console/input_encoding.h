// SPDX-License-Identifier: GPL-3.0-or-later
// Byte-order marks at the very start of standard input that is a file or a
// pipe, as Windows tools write them (Notepad and PowerShell's "Out-File
// -Encoding utf8" put EF BB BF before UTF-8; Windows PowerShell's ">" writes
// UTF-16LE after FF FE):
//   EF BB BF   UTF-8: the mark is skipped
//   FF FE      UTF-16, little-endian: the rest is read as UTF-16
//   FE FF      UTF-16, big-endian: likewise
// UTF-16 text is handed on as UTF-8, which the number reader reads as it
// reads any other input. Without a mark the bytes go on as they are, and the
// same bytes later in the input are ordinary bytes.
#pragma once

#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

namespace console {

// Turns the bytes of successive reads into the text the number reader reads.
class InputEncoding {
public:
    // Appends to `text` what the `bytes` of one read give. The start of a
    // mark, or a UTF-16 unit or pair cut by the end of the read, waits for
    // the next read.
    void take(std::string_view bytes, std::string& text);

    // The input has no more bytes: appends what was held back (the start of
    // a mark that did not come whole, as bytes; a cut UTF-16 unit or a lone
    // surrogate, as U+FFFD).
    void finish(std::string& text);

private:
    enum class Form { undecided, bytes, utf16_little_endian, utf16_big_endian };

    void take_utf16(std::string_view bytes, std::string& text);
    void take_unit(char16_t unit, std::string& text);

    Form form_ = Form::undecided;
    std::string start_;            // the bytes so far while they may begin a mark
    bool odd_byte_held_ = false;   // a UTF-16 unit's first byte came alone
    unsigned char odd_byte_ = 0;   // that byte
    char16_t high_surrogate_ = 0;  // the first half of a pair, or 0
};

// A stream buffer that reads another one through an InputEncoding; each
// read of it takes one read's bytes from the other, so that it waits no
// longer than the other does.
class EncodedInputBuffer final : public std::streambuf {
public:
    explicit EncodedInputBuffer(std::unique_ptr<std::streambuf> source) : source_(std::move(source)) {}

protected:
    int_type underflow() override;

private:
    std::unique_ptr<std::streambuf> source_;  // the bytes as they come
    InputEncoding encoding_;
    bool ended_ = false;  // the source has ended
    std::string block_;   // the bytes of the last read
    std::string text_;    // their text, not yet taken
};

}  // namespace console
