// SPDX-License-Identifier: GPL-3.0-or-later
#include "key_event.h"

#include <algorithm>

namespace console::windows {
namespace {

// Keys that change or lock other keys and have no code of their own.
bool is_modifier_or_lock(WORD virtual_key) {
    switch (virtual_key) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN: return true;
    default: return false;
    }
}

bool is_alt(WORD virtual_key) { return virtual_key == VK_MENU || virtual_key == VK_LMENU || virtual_key == VK_RMENU; }

// Keys without a character code that are delivered as 0 and their scan code:
// F1-F24, the cursor and editing keys, and the keypad's 5 without Num Lock.
bool has_key_number(WORD virtual_key) {
    if (virtual_key >= VK_F1 && virtual_key <= VK_F24) return true;
    switch (virtual_key) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_INSERT:
    case VK_DELETE:
    case VK_CLEAR: return true;
    default: return false;
    }
}

// The keypad's digit keys, which compose a character while Alt is held,
// with Num Lock on or off. Without Num Lock they are cursor and editing keys,
// told from the separate ones of that name by the missing ENHANCED_KEY flag.
bool is_keypad_digit(const KEY_EVENT_RECORD& event) {
    const WORD key = event.wVirtualKeyCode;
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) return true;
    if ((event.dwControlKeyState & ENHANCED_KEY) != 0) return false;
    switch (key) {
    case VK_INSERT:
    case VK_END:
    case VK_DOWN:
    case VK_NEXT:
    case VK_LEFT:
    case VK_CLEAR:
    case VK_RIGHT:
    case VK_HOME:
    case VK_UP:
    case VK_PRIOR: return true;
    default: return false;
    }
}

// Ctrl+@, which types the NUL character: Ctrl with the 2 key, with or
// without Shift (a terminal's NUL byte reaches Wine's console as
// Ctrl+Shift+2), and Ctrl+Space where it types no blank. The console gives
// it no character, and a PC keys it as 0 and then 3.
constexpr int nul_key_number = 3;

bool types_nul(const KEY_EVENT_RECORD& event) {
    return event.uChar.UnicodeChar == 0 && (event.wVirtualKeyCode == '2' || event.wVirtualKeyCode == VK_SPACE);
}

bool is_high_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string bytes_in_code_page(std::wstring_view units, UINT code_page) {
    // ASCII is the same in every code page a console uses.
    if (units.size() == 1 && units[0] < 0x80) return std::string(1, static_cast<char>(units[0]));
    char bytes[Key::most_codes];
    const int length = ::WideCharToMultiByte(code_page, 0, units.data(), static_cast<int>(units.size()), bytes,
                                             sizeof bytes, nullptr, nullptr);
    return std::string(bytes, static_cast<std::size_t>(std::max(length, 0)));
}

void KeyEvents::add(const INPUT_RECORD& record, UINT code_page) {
    if (record.EventType == KEY_EVENT) add_key(record.Event.KeyEvent, code_page);
}

Key KeyEvents::take() {
    const Key key = press_;
    press_ = Key{};
    return key;
}

void KeyEvents::add_key(const KEY_EVENT_RECORD& event, UINT code_page) {
    const wchar_t unit = event.uChar.UnicodeChar;
    if (!event.bKeyDown) {
        // The release of Alt brings the character composed on the keypad.
        if (is_alt(event.wVirtualKeyCode) && unit != 0) add_character(unit, code_page);
        return;
    }
    if (is_modifier_or_lock(event.wVirtualKeyCode)) return;

    const DWORD state = event.dwControlKeyState;
    const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;

    if (alt && !ctrl && is_keypad_digit(event)) return;
    if ((alt && !ctrl) || (unit == 0 && has_key_number(event.wVirtualKeyCode))) {
        press_ = Key{0, event.wVirtualScanCode};
        return;
    }
    if (ctrl && !alt && types_nul(event)) {
        press_ = Key{0, nul_key_number};
        return;
    }
    if (unit != 0) add_character(unit, code_page);
}

void KeyEvents::add_character(wchar_t unit, UINT code_page) {
    if (is_high_surrogate(unit)) {
        high_surrogate_ = unit;
        return;
    }
    const wchar_t pair[2] = {high_surrogate_, unit};
    const bool completes_pair = is_low_surrogate(unit) && high_surrogate_ != 0;
    high_surrogate_ = 0;
    // A half of a character without the other half is no character.
    if (is_low_surrogate(unit) && !completes_pair) return;

    const std::wstring_view units = completes_pair ? std::wstring_view(pair, 2) : std::wstring_view(&unit, 1);
    const std::string bytes = bytes_in_code_page(units, code_page);
    if (bytes.empty()) return;
    press_ = Key{};
    for (const char byte : bytes) press_.add(static_cast<unsigned char>(byte));
}

}  // namespace console::windows
