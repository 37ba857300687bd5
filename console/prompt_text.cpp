/*
 * Expands tabs by counting the bytes already produced.
 */
#include "prompt_text.h"

namespace console {

std::string shown_text(std::string_view line) {
    static constexpr size_t tab_stop = 8;
    std::string shown;
    for (const char c : line) {
        if (c == '\t') {
            // Size 3 gets 5 spaces; size 8 gets 8.
            shown.append(tab_stop - shown.size() % tab_stop, ' ');
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace console
