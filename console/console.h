// SPDX-License-Identifier: GPL-3.0-or-later
// Console services of fatores: the number read from standard input, and the
// console itself (screen clear and key wait), which is reached directly,
// whatever standard input and output are connected to.
//
// Writing goes through the standard `std::cout` stream; a `Session` attaches
// the standard streams to the process's standard input and output with the
// program's flush policy, and opens the console.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string_view>

namespace console {

// ---- Reading a number -------------------------------------------------------

// What one read_number() found.
enum class ReadResult {
    number,          // a Number was read and stored in the destination
    invalid,         // no number stood here; the rest of the token was skipped
    invalid_at_end,  // the input ended where a digit was required ("-", "0x")
    out_of_range,    // outside -2147483648..2147483647; all its digits taken
    end,             // the input ended before a number started
};

// Reads one Number from `in`, after flushing the stream `in` is tied to.
// The syntax: blanks (space, \t, \n, \v, \f, \r) are skipped; one optional
// sign "+" or "-" follows, directly before the number; then "0x" or "0X" and
// hexadecimal digits, or "0" and octal digits, or decimal digits 1-9 first.
// A "0" followed by anything else reads as 0. The first character that is
// not a digit of the number's radix ends it and stays unread. Only on
// ReadResult::number is `num` written.
ReadResult read_number(std::istream& in, std::int32_t& num);

// ---- Keys -------------------------------------------------------------------

// One key press, as the codes the key wait returns for it, one a call and in
// order: a character's code; or 0 and then the key's number, for a key
// without a character code (the PC key numbers: Up 72, F1 59); or, in a
// Windows console, the character's bytes in the console's input code page.
class Key {
public:
    // The most codes one press yields: a character's bytes in any code page
    // a console reads in.
    static constexpr int most_codes = 8;

    constexpr Key() = default;  // no press, no codes

    // A press that yields `codes`, first to last.
    constexpr Key(std::initializer_list<int> codes) {
        for (const int code : codes) add(code);
    }

    // Adds a code after the others; one past most_codes is left out.
    constexpr void add(int code) {
        if (count_ < most_codes) codes_[static_cast<std::size_t>(count_++)] = code;
    }

    constexpr int count() const { return count_; }
    constexpr int operator[](int i) const { return codes_[static_cast<std::size_t>(i)]; }

    friend constexpr bool operator==(const Key&, const Key&) = default;

private:
    std::array<int, most_codes> codes_{};  // the codes, first to last; 0 past count_
    int count_ = 0;                        // how many there are
};

// ---- The console ------------------------------------------------------------

// The console's screen and keyboard, as the dialogue uses them.
class Screen {
public:
    virtual ~Screen() = default;

    // Blanks the screen and puts the cursor at its top-left corner; does
    // nothing when there is no console.
    virtual void clrscr() = 0;

    // Waits for one key press and returns its code, without echo. A key
    // with more than one code (one without a character code: cursor, editing
    // and function keys, which return 0 and then their key number) leaves
    // the others pending, and the next calls return them at once, one a
    // call. Returns -1 when the console cannot be read.
    virtual int getch() = 0;

    // True when the key that the last getch() returned a code of has a
    // further code, which the next call returns at once: the key number
    // after a 0, or the next byte of a character that takes several in the
    // console's code page.
    virtual bool key_continues() const { return false; }
};

// The process's console for one run: while it lives, std::cin and std::cout
// read and write standard input and output (std::cout flushed after every
// write when it is a terminal, and std::cin tied to it), and the console is
// open. There is one per process.
class Session final : public Screen {
public:
    // `output_lost_line` is the line said on standard error, by finish() or
    // when a write finds that nobody reads the output any more, if the
    // transcript could not be written whole. The program gives it, in its
    // own words; it must outlive the session.
    explicit Session(std::string_view output_lost_line);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void clrscr() override;
    int getch() override;
    bool key_continues() const override;

    // Flushes std::cout and gives the console back in the mode it was found.
    // Returns the exit status: 0, or 1 (after saying so on standard error)
    // when the transcript could not be written whole.
    int finish();

private:
    // Each platform's console layer defines these.
    struct Platform;
    bool wait_for_key(Key& key);  // one key press, or false
    bool all_written() const;     // every byte of the transcript out

    std::string_view output_lost_line_;  // said when the transcript is lost
    std::unique_ptr<Platform> platform_;
    Key last_key_;            // the last key press that wait_for_key() gave
    int codes_returned_ = 0;  // how many of its codes getch() has returned
};

}  // namespace console
