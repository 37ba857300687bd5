// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompt_text.h"

namespace console::posix {

std::string shown_text(std::string_view line, int columns) {
    static constexpr size_t tab_stop = 8;
    const size_t width = columns > 0 ? static_cast<size_t>(columns) : std::string_view::npos;
    std::string shown;
    size_t column = 0;          // the cursor's, from 0
    bool past_the_end = false;  // the last column written: the next character wraps
    for (const char c : line) {
        if (c == '\t') {
            if (past_the_end) continue;
            const size_t stop = column / tab_stop * tab_stop + tab_stop;
            const size_t next = stop < width ? stop : width - 1;
            shown.append(next - column, ' ');
            column = next;
            continue;
        }
        shown += c;
        // The bytes that continue a character of several take no column.
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
        if (past_the_end) {
            column = 0;
            past_the_end = false;
        }
        if (column + 1 < width) {
            ++column;
        } else {
            past_the_end = true;
        }
    }
    return shown;
}

}  // namespace console::posix
