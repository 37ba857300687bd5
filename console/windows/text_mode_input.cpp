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
    const char* end = bytes + length;
    const char* const ctrl_z = std::find(bytes, end, end_of_text_file);
    if (ctrl_z != end) {
        // What stands before the Ctrl+Z is still delivered.
        end = ctrl_z;
        ended_ = true;
    }
    char* out = text;
    for (const char* next = bytes; next < end; ++next) {
        if (carriage_return_held_) {
            carriage_return_held_ = false;
            if (*next != line_feed) *out++ = carriage_return;
        }
        if (*next == carriage_return) {
            carriage_return_held_ = true;
        } else {
            *out++ = *next;
        }
    }
    if (ended_) out += finish(out);
    return static_cast<std::size_t>(out - text);
}

std::size_t TextModeInput::finish(char* text) {
    ended_ = true;
    if (!carriage_return_held_) return 0;
    carriage_return_held_ = false;
    *text = carriage_return;
    return 1;
}

}  // namespace console::windows
