// SPDX-License-Identifier: GPL-3.0-or-later
// Which key presses, and with which codes, the Windows console's input
// records yield.
#pragma once

#include <string>
#include <string_view>

#include <windows.h>

#include "../console.h"

namespace console::windows {

// The bytes that the UTF-16 `units` (one character: one unit, or a
// surrogate pair) are in `code_page`: one byte in the Western code pages, up
// to four in UTF-8 (65001), two in the East Asian multibyte ones. Empty when
// the character cannot be converted at all.
std::string bytes_in_code_page(std::wstring_view units, UINT code_page);

// Turns the console's input records, taken one by one, into the key presses
// that the key waits return, one press per wait and in order: a record gives
// one press at most.
//
// A key press with a character yields the character's bytes in the
// console's input code page: the first is the key's code, the others follow
// as further codes. Function, cursor and editing keys, and keys pressed with
// Alt but without Ctrl, yield the code 0 and then the key's scan code;
// Ctrl+@ (Ctrl+2, the NUL character) yields 0 and then 3. Alt together with
// Ctrl is AltGr on many keyboards: it types characters, so those are kept.
//
// No code comes from: key releases, modifier and lock keys alone (Shift,
// Ctrl, Alt, Caps Lock, Num Lock, Scroll Lock, the Windows keys),
// combinations without a character (Ctrl with most digit keys), the first
// half of a character beyond U+FFFF until its second half comes, and the
// keypad's digits while Alt is held: they compose a character, which comes
// with the release of Alt. Records other than key events are passed over.
//
// A press whose repeat count is k (a key held down while nobody read the
// console, whose presses Windows keeps in one record) is one press here too:
// the other k - 1 are the console's input still, which the console device
// gives back to it.
class KeyEvents {
public:
    // Takes one record read from the console, while no press is waiting;
    // `code_page` is the console's input code page.
    void add(const INPUT_RECORD& record, UINT code_page);

    // True when no key press is waiting: a key wait must read more records.
    bool empty() const { return press_.count() == 0; }

    // The next key press; only when !empty().
    Key take();

private:
    void add_key(const KEY_EVENT_RECORD& event, UINT code_page);
    void add_character(wchar_t unit, UINT code_page);

    Key press_;                   // the press a wait has yet to return, or none
    wchar_t high_surrogate_ = 0;  // the first half of a character, or 0
};

}  // namespace console::windows
