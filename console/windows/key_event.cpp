#include "key_event.h"

namespace console::windows {
namespace {

// Keys that change or lock other keys and have no code of their own.
bool is_modifier_or_lock(WORD virtual_key) {
    switch (virtual_key) {
    case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT:
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL:
    case VK_MENU: case VK_LMENU: case VK_RMENU:
    case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
    case VK_LWIN: case VK_RWIN:
        return true;
    default:
        return false;
    }
}

// Keys without a character code that are delivered as 0 and their scan code:
// F1-F24, the cursor and editing keys, and the keypad's 5 without Num Lock.
bool has_key_number(WORD virtual_key) {
    if (virtual_key >= VK_F1 && virtual_key <= VK_F24) return true;
    switch (virtual_key) {
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME:
    case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
    case VK_INSERT: case VK_DELETE: case VK_CLEAR:
        return true;
    default:
        return false;
    }
}

}  // namespace

std::optional<Key> key_of(const KEY_EVENT_RECORD& event) {
    if (!event.bKeyDown) return std::nullopt;
    if (is_modifier_or_lock(event.wVirtualKeyCode)) return std::nullopt;

    const DWORD state = event.dwControlKeyState;
    const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    const auto character = static_cast<unsigned char>(event.uChar.AsciiChar);
    const Key with_key_number{0, event.wVirtualScanCode};

    if (alt && !ctrl) return with_key_number;
    if (character != 0) return Key{character};
    if (has_key_number(event.wVirtualKeyCode)) return with_key_number;
    return std::nullopt;
}

}  // namespace console::windows
