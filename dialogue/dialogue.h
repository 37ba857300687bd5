// SPDX-License-Identifier: GPL-3.0-or-later
// The factorization dialogue: prompt, read, decompose, summary, pause, clear.
#pragma once

#include <iosfwd>

namespace console {
class Screen;
}

namespace fatores {

// Runs cycles of the dialogue until a zero is read or the input ends.
// Reads numbers from `cin`, writes the transcript to `cout`, and pauses and
// clears on `console`.
void dialogue(std::istream& cin, std::ostream& cout, console::Screen& console);

}  // namespace fatores
