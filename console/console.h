// Console services of fatores: the number read from standard input, and the
// console itself (screen clear and key wait), which is reached directly,
// whatever standard input and output are connected to.
//
// Writing goes through the standard `std::cout` stream; a `Session` attaches
// the standard streams to the process's standard input and output with the
// program's flush policy, and opens the console.
#pragma once

#include <cstdint>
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

// ---- The console ------------------------------------------------------------

// The console's screen and keyboard, as the dialogue uses them.
class Screen {
public:
    virtual ~Screen() = default;

    // Blanks the screen and puts the cursor at its top-left corner; does
    // nothing when there is no console.
    virtual void clrscr() = 0;

    // Waits for one key press and returns its code, without echo. A key
    // without a character code (cursor, editing and function keys) returns 0
    // and leaves its key number pending, which the next call returns at once.
    // Returns -1 when the console cannot be read.
    virtual int getch() = 0;

    // True when the key that the last getch() returned a code of has a
    // further code, which the next call returns at once: the key number
    // after a 0, or the next byte of a character that takes several in the
    // console's code page.
    virtual bool key_continues() const { return false; }
};

struct Key;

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
    bool key_continues() const override;  // each platform's console layer defines it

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
    int pending_key_;  // the second code of the last key, if it had one
};

}  // namespace console
