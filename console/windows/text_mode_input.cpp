// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_mode_input.h"

#include <algorithm>

namespace console::windows {
namespace {

constexpr char carriage_return = '\r';
constexpr char line_feed = '\n';
constexpr char end_of_text_file = '\x1a';  // Ctrl+Z

}  // namespace

std::size_t TextModeInput::take(const char* bytes, std::size_t length, char* text) {
    if (ended_) return 0;
    const char* next = bytes;
    const char* end = bytes + length;
    const char* const ctrl_z = std::find(bytes, end, end_of_text_file);
    if (ctrl_z != end) {
        // What stands before the Ctrl+Z is still delivered.
        end = ctrl_z;
        ended_ = true;
    }
    if (next == end) return 0;  // an empty read tells nothing of the line end
    // The CR that ended the read before went out already, as the line end.
    if (carriage_return_ended_read_ && *next == line_feed) ++next;
    carriage_return_ended_read_ = false;

    char* out = text;
    for (; next < end; ++next) {
        if (*next == carriage_return && next + 1 < end && next[1] == line_feed) continue;
        *out++ = *next;
    }
    carriage_return_ended_read_ = end[-1] == carriage_return;
    return static_cast<std::size_t>(out - text);
}

}  // namespace console::windows
