// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the whole dialogue with a stand-in console: any input must give a
// transcript made only of the dialogue's pieces, in the order its rules say,
// and the numbers decomposed, the invalid tokens and the numbers out of range
// must be, in order, what the independent oracle reads in the input.
//
// Linked with square_root_decompose.cpp, which makes the same reports as the
// program's decomposition in a fraction of the time (see there).

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "dialogue/dialogue.h"
#include "fuzz_check.h"
#include "number_oracle.h"
#include "prime_check.h"
#include "recording_screen.h"
#include "transcript.h"

namespace {

using prime_check::is_prime;
using transcript::heading;
using transcript::invalid;
using transcript::out_of_range;
using transcript::prompt;
constexpr std::string_view prime_remark = " Logo, eh primo ";
constexpr std::string_view pause = "<key><clear>";

// One cycle's outcome, as the transcript shows it or the oracle predicts it.
struct Event {
    enum Kind { decomposed, invalid_token, not_in_range } kind;
    std::int64_t number = 0;

    friend bool operator==(const Event&, const Event&) = default;
};

bool take(std::string_view& rest, std::string_view piece) {
    if (!rest.starts_with(piece)) return false;
    rest.remove_prefix(piece.size());
    return true;
}

// An integer as operator<< writes an int32: an optional '-', then digits.
bool take_integer(std::string_view& rest, std::int64_t& value) {
    const bool negative = take(rest, "-");
    std::size_t digits = 0;
    value = 0;
    while (digits < rest.size() && digits < 11 && rest[digits] >= '0' && rest[digits] <= '9')
        value = value * 10 + (rest[digits++] - '0');
    if (digits == 0 || (digits > 1 && rest[0] == '0') || (negative && value == 0)) return false;
    rest.remove_prefix(digits);
    if (negative) value = -value;
    return value >= INT32_MIN && value <= INT32_MAX;
}

// The factors and summary after a heading, checked as a decomposition of
// their number: primes, in increasing order, whose product is the number,
// counted right, with the prime remark exactly when there is one factor.
std::int64_t take_decomposition(std::string_view& rest) {
    std::vector<std::int64_t> factors;
    for (std::int64_t factor = 0; !rest.starts_with("\n\n");) {
        FUZZ_CHECK(take_integer(rest, factor));
        FUZZ_CHECK(take(rest, "  "));
        FUZZ_CHECK(is_prime(factor));
        FUZZ_CHECK(factors.empty() || factors.back() <= factor);
        factors.push_back(factor);
    }
    take(rest, "\n\n");
    std::int64_t n = 0, count = 0;
    FUZZ_CHECK(take_integer(rest, n));
    FUZZ_CHECK(take(rest, " Tem  "));
    FUZZ_CHECK(take_integer(rest, count));
    FUZZ_CHECK(take(rest, " Fatores"));
    FUZZ_CHECK(take(rest, prime_remark) == (count == 1));
    FUZZ_CHECK(count == static_cast<std::int64_t>(factors.size()));
    if (n < 2) {
        FUZZ_CHECK(factors.empty());
    } else {
        std::int64_t product = 1;
        for (std::int64_t factor : factors) product *= factor;  // each <= n: no overflow
        FUZZ_CHECK(product == n);
    }
    FUZZ_CHECK(take(rest, pause));
    return n;
}

// Reads the transcript back into its cycles' outcomes, checking that it is
// made of the dialogue's pieces only: every cycle starts with the prompt, a
// summary and its pause are followed by the next prompt, and so are messages,
// except an invalid token that the input's end cut off, which ends it.
std::vector<Event> events_of(std::string_view rest, std::size_t& cycles) {
    std::vector<Event> events;
    cycles = 0;
    for (;;) {
        FUZZ_CHECK(take(rest, prompt));
        ++cycles;
        if (rest.empty()) return events;
        if (take(rest, heading)) {
            events.push_back({Event::decomposed, take_decomposition(rest)});
        } else if (take(rest, invalid)) {
            events.push_back({Event::invalid_token});
            if (rest.empty()) return events;
        } else {
            FUZZ_CHECK(take(rest, out_of_range));
            events.push_back({Event::not_in_range});
        }
    }
}

// What the dialogue should do with the input, by the oracle's reads: every
// number decomposed until a zero or the end, every failure reported.
std::vector<Event> expected_events(std::string_view input) {
    using console::ReadResult;
    std::vector<Event> events;
    for (std::size_t at = 0;;) {
        const oracle::Read read = oracle::read_at(input, at);
        at = read.end;
        switch (read.result) {
        case ReadResult::number:
            if (read.value == 0) return events;
            events.push_back({Event::decomposed, read.value});
            break;
        case ReadResult::invalid: events.push_back({Event::invalid_token}); break;
        case ReadResult::out_of_range: events.push_back({Event::not_in_range}); break;
        case ReadResult::invalid_at_end: events.push_back({Event::invalid_token}); return events;
        case ReadResult::end: return events;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::istringstream in{std::string(input)};
    std::ostringstream out;
    in.tie(&out);
    // The transcript holds no '<' of its own; the key waits return -1, as
    // without a terminal.
    RecordingScreen screen(out, -1);
    fatores::dialogue(in, out, screen);

    const std::string transcript = out.str();
    std::size_t cycles = 0;
    const std::vector<Event> events = events_of(transcript, cycles);
    FUZZ_CHECK(cycles <= size + 1);
    FUZZ_CHECK(events == expected_events(input));

    int summaries = 0;
    for (const Event& event : events) summaries += event.kind == Event::decomposed;
    FUZZ_CHECK(screen.waits == summaries);
    FUZZ_CHECK(screen.clears == summaries);
    return 0;
}
