// Which console key events end a key wait, and with which codes.

#include "console/windows/key_event.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace console {

// Test failures show keys as their codes.
void PrintTo(const Key& key, std::ostream* out) { *out << "{" << key.code << ", " << key.second << "}"; }

namespace windows {
namespace {

constexpr DWORD no_modifier = 0;
constexpr DWORD shift = SHIFT_PRESSED;
constexpr DWORD ctrl = LEFT_CTRL_PRESSED;
constexpr DWORD alt = LEFT_ALT_PRESSED;
constexpr DWORD alt_gr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;

// One key event and what it must yield.
struct KeyCase {
    std::string name;             // the test's name
    bool down;                    // a press, or else a release
    WORD virtual_key;             // the key's virtual key code
    WORD scan_code;               // the key's scan code
    char character;               // the character it types, or 0
    DWORD modifiers;              // modifier keys and lock states
    std::optional<Key> expected;  // the key codes, or nothing
};

KEY_EVENT_RECORD event_of(const KeyCase& c) {
    KEY_EVENT_RECORD event{};
    event.bKeyDown = c.down ? TRUE : FALSE;
    event.wRepeatCount = 1;
    event.wVirtualKeyCode = c.virtual_key;
    event.wVirtualScanCode = c.scan_code;
    event.uChar.AsciiChar = c.character;
    event.dwControlKeyState = c.modifiers;
    return event;
}

class KeyOf : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyOf, YieldsTheKeysCodes) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(key_of(event_of(c)), c.expected);
}

Key character(int code) { return Key{code, Key::no_second}; }
Key key_number(int scan_code) { return Key{0, scan_code}; }

// The cases are laid out by hand, one row or a few related rows a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyOf,
    testing::Values(
        // Keys with a character code, alone or with Shift or Ctrl.
        KeyCase{"Letter", true, 'A', 0x1E, 'a', no_modifier, character('a')},
        KeyCase{"ShiftLetter", true, 'A', 0x1E, 'A', shift, character('A')},
        KeyCase{"CtrlC", true, 'C', 0x2E, '\x03', ctrl, character(3)},
        KeyCase{"Digit", true, '7', 0x08, '7', no_modifier, character('7')},
        KeyCase{"Enter", true, VK_RETURN, 0x1C, '\r', no_modifier, character(13)},
        KeyCase{"Escape", true, VK_ESCAPE, 0x01, '\x1b', no_modifier, character(27)},
        KeyCase{"Backspace", true, VK_BACK, 0x0E, '\b', no_modifier, character(8)},
        KeyCase{"KeypadDigitWithNumLock", true, VK_NUMPAD5, 0x4C, '5', NUMLOCK_ON, character('5')},
        KeyCase{"CharacterAboveAscii", true, 0xDE, 0x28, '\xe7', no_modifier, character(0xE7)},
        KeyCase{"AltGrCharacter", true, 'Q', 0x10, '@', alt_gr, character('@')},
        // Keys without a character code: 0, then the scan code.
        KeyCase{"Up", true, VK_UP, 0x48, 0, no_modifier, key_number(72)},
        KeyCase{"EnhancedDelete", true, VK_DELETE, 0x53, 0, ENHANCED_KEY, key_number(83)},
        KeyCase{"F1", true, VK_F1, 0x3B, 0, no_modifier, key_number(59)},
        KeyCase{"F12", true, VK_F12, 0x58, 0, no_modifier, key_number(88)},
        KeyCase{"ShiftF1", true, VK_F1, 0x3B, 0, shift, key_number(59)},
        KeyCase{"KeypadFiveWithoutNumLock", true, VK_CLEAR, 0x4C, 0, no_modifier, key_number(76)},
        KeyCase{"AltLetter", true, 'A', 0x1E, 'a', alt, key_number(30)},
        KeyCase{"AltDigit", true, '1', 0x02, '1', alt, key_number(2)},
        // No code: the wait goes on.
        KeyCase{"Release", false, 'A', 0x1E, 'a', no_modifier, std::nullopt},
        KeyCase{"ReleaseOfUp", false, VK_UP, 0x48, 0, no_modifier, std::nullopt},
        KeyCase{"Shift", true, VK_SHIFT, 0x2A, 0, shift, std::nullopt},
        KeyCase{"Ctrl", true, VK_CONTROL, 0x1D, 0, ctrl, std::nullopt},
        KeyCase{"Alt", true, VK_MENU, 0x38, 0, alt, std::nullopt},
        KeyCase{"CapsLock", true, VK_CAPITAL, 0x3A, 0, CAPSLOCK_ON, std::nullopt},
        KeyCase{"NumLock", true, VK_NUMLOCK, 0x45, 0, NUMLOCK_ON, std::nullopt},
        KeyCase{"WindowsKey", true, VK_LWIN, 0x5B, 0, ENHANCED_KEY, std::nullopt},
        KeyCase{"CtrlDigit", true, '5', 0x06, 0, ctrl, std::nullopt},
        KeyCase{"AltGrWithoutCharacter", true, '5', 0x06, 0, alt_gr, std::nullopt}),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });
// clang-format on

}  // namespace
}  // namespace windows
}  // namespace console
