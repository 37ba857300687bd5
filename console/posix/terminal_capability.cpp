// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's clear capability, from the terminfo database through
// libtinfo, which GNU Readline reads too. A build without libtinfo knows the
// common terminals by name instead: those that take ANSI's sequences
//   CSI H    CUP, cursor to row 1, column 1
//   CSI 2J   ED 2, erase the whole visible screen
// and gives every other terminal no control sequence.

#include "terminal_capability.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#if FATORES_TERMINFO
#include <term.h>
#endif

namespace console::posix {
namespace {

// The name of the terminal type, or nothing.
const char* terminal_type() {
    const char* name = std::getenv("TERM");
    return name != nullptr && *name != '\0' ? name : nullptr;
}

#if FATORES_TERMINFO

// A terminfo string without its padding, "$<5>" or "$<2*/>": delays for the
// slow terminals of old, which no terminal of today needs.
std::string without_padding(const char* capability) {
    std::string bytes;
    for (const char* at = capability; *at != '\0'; ++at) {
        if (at[0] == '$' && at[1] == '<') {
            const char* end = std::strchr(at + 2, '>');
            const auto is_delay = [](char c) {
                return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '*' || c == '/';
            };
            bool delay = end != nullptr && end > at + 2;
            for (const char* c = at + 2; delay && c < end; ++c) delay = is_delay(*c);
            if (delay) {
                at = end;
                continue;
            }
        }
        bytes += *at;
    }
    return bytes;
}

}  // namespace

std::string clear_screen_sequence(int fd) {
    const char* name = terminal_type();
    if (name == nullptr) return {};
    // The line editor may have set up the database's current terminal for
    // itself already; it gets it back, and the one made here is freed.
    TERMINAL* const previous = cur_term;
    int error = 0;
    std::string sequence;
    if (::setupterm(name, fd, &error) == 0) {  // OK, which curses.h names
        // Not a string capability: (char*)-1.
        const char* const capability = ::tigetstr("clear");
        const bool absent = capability == nullptr || reinterpret_cast<std::uintptr_t>(capability) == UINTPTR_MAX;
        if (!absent) sequence = without_padding(capability);
    }
    TERMINAL* const made = cur_term;
    if (made != previous) {
        ::set_curterm(previous);
        ::del_curterm(made);
    }
    return sequence;
}

#else

}  // namespace

std::string clear_screen_sequence(int) {
    const char* name = terminal_type();
    if (name == nullptr) return {};
    const std::string_view type = name;
    // Each family by its name alone or with a variant after it
    // ("xterm-256color", "screen.xterm-256color").
    static constexpr std::string_view ansi_families[] = {
        "xterm",     "screen", "tmux",  "rxvt", "linux", "vt100",  "vt102",  "vt220",   "ansi",    "konsole", "gnome",
        "alacritty", "foot",   "kitty", "st",   "putty", "cygwin", "mintty", "wezterm", "contour", "iterm2",
    };
    for (const std::string_view family : ansi_families) {
        if (type == family || (type.starts_with(family) && (type[family.size()] == '-' || type[family.size()] == '.')))
            return "\x1b[H\x1b[2J";
    }
    return {};
}

#endif

}  // namespace console::posix
