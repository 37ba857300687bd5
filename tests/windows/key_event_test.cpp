// SPDX-License-Identifier: GPL-3.0-or-later
// Which console input records end a key wait, and with which codes: keys
// alone, held keys, characters in the console's code pages, and characters
// composed with Alt on the numeric keypad.

#include "console/windows/key_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_record.h"

namespace console::windows {
namespace {

constexpr UINT us_oem = 437;
constexpr UINT western_oem = 850;
constexpr UINT western_ansi = 1252;
constexpr UINT utf8 = 65001;
constexpr UINT japanese = 932;

constexpr DWORD no_modifier = 0;
constexpr DWORD shift = SHIFT_PRESSED;
constexpr DWORD ctrl = LEFT_CTRL_PRESSED;
constexpr DWORD alt = LEFT_ALT_PRESSED;
constexpr DWORD alt_gr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;

INPUT_RECORD press(WORD virtual_key, WORD scan_code, wchar_t character, DWORD modifiers = no_modifier,
                   WORD repeat_count = 1) {
    return key_event(true, virtual_key, scan_code, character, modifiers, repeat_count);
}

INPUT_RECORD release(WORD virtual_key, WORD scan_code, wchar_t character, DWORD modifiers = no_modifier) {
    return key_event(false, virtual_key, scan_code, character, modifiers);
}

// A character that no key of the layout types (pasted text, an input
// method): a press without a key, as the console delivers it.
INPUT_RECORD typed(wchar_t unit) { return press(0, 0, unit); }

// The codes that successive key waits return from `records`, one press
// after the other, each wait reading records until a press is waiting,
// until the records run out.
std::vector<int> codes_of_waits(const std::vector<INPUT_RECORD>& records, UINT code_page) {
    KeyEvents events;
    std::vector<int> codes;
    std::size_t next = 0;
    for (;;) {
        while (events.empty() && next < records.size()) events.add(records[next++], code_page);
        if (events.empty()) return codes;
        const Key key = events.take();
        for (int i = 0; i < key.count(); ++i) codes.push_back(key[i]);
    }
}

// Records and the codes the waits return from them.
struct RecordsCase {
    std::string name;                   // the test's name
    std::vector<INPUT_RECORD> records;  // what the console delivers
    UINT code_page;                     // the console's input code page
    std::vector<int> codes;             // what the waits return, in order
};

void PrintTo(const RecordsCase& c, std::ostream* out) { *out << c.name; }

std::string name_of(const testing::TestParamInfo<RecordsCase>& info) { return info.param.name; }

class KeyCodes : public testing::TestWithParam<RecordsCase> {};

TEST_P(KeyCodes, AreReturnedByTheWaitsInOrder) {
    const RecordsCase& c = GetParam();
    EXPECT_EQ(codes_of_waits(c.records, c.code_page), c.codes);
}

// One key press (or release) on its own.
// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    SingleKeys, KeyCodes,
    testing::Values(
        // Keys with a character code, alone or with Shift or Ctrl.
        RecordsCase{"Letter", {press('A', 0x1E, L'a')}, us_oem, {97}},
        RecordsCase{"ShiftLetter", {press('A', 0x1E, L'A', shift)}, us_oem, {65}},
        RecordsCase{"CtrlC", {press('C', 0x2E, L'\x03', ctrl)}, us_oem, {3}},
        RecordsCase{"Digit", {press('7', 0x08, L'7')}, us_oem, {55}},
        RecordsCase{"Enter", {press(VK_RETURN, 0x1C, L'\r')}, us_oem, {13}},
        RecordsCase{"Escape", {press(VK_ESCAPE, 0x01, L'\x1b')}, us_oem, {27}},
        RecordsCase{"Backspace", {press(VK_BACK, 0x0E, L'\b')}, us_oem, {8}},
        RecordsCase{"KeypadDigitWithNumLock", {press(VK_NUMPAD5, 0x4C, L'5', NUMLOCK_ON)}, us_oem, {53}},
        RecordsCase{"AltGrCharacter", {press('Q', 0x10, L'@', alt_gr)}, us_oem, {64}},
        // Keys without a character code: 0, then the scan code.
        RecordsCase{"Up", {press(VK_UP, 0x48, 0)}, us_oem, {0, 72}},
        RecordsCase{"EnhancedDelete", {press(VK_DELETE, 0x53, 0, ENHANCED_KEY)}, us_oem, {0, 83}},
        RecordsCase{"F1", {press(VK_F1, 0x3B, 0)}, us_oem, {0, 59}},
        RecordsCase{"F12", {press(VK_F12, 0x58, 0)}, us_oem, {0, 88}},
        RecordsCase{"ShiftF1", {press(VK_F1, 0x3B, 0, shift)}, us_oem, {0, 59}},
        RecordsCase{"KeypadFiveWithoutNumLock", {press(VK_CLEAR, 0x4C, 0)}, us_oem, {0, 76}},
        RecordsCase{"AltLetter", {press('A', 0x1E, L'a', alt)}, us_oem, {0, 30}},
        RecordsCase{"AltDigit", {press('1', 0x02, L'1', alt)}, us_oem, {0, 2}},
        RecordsCase{"AltWithTheSeparateInsertKey", {press(VK_INSERT, 0x52, 0, alt | ENHANCED_KEY)}, us_oem, {0, 82}},
        // Ctrl+@, the NUL character, with or without Shift (Wine's console
        // turns a terminal's NUL into Ctrl+Shift+2), and Ctrl+Space without
        // a character: 0, then 3.
        RecordsCase{"CtrlAt", {press('2', 0x03, 0, ctrl | shift)}, us_oem, {0, 3}},
        RecordsCase{"CtrlTwo", {press('2', 0x03, 0, ctrl)}, us_oem, {0, 3}},
        RecordsCase{"CtrlSpaceWithoutCharacter", {press(VK_SPACE, 0x39, 0, ctrl)}, us_oem, {0, 3}},
        RecordsCase{"CtrlSpaceTypingABlank", {press(VK_SPACE, 0x39, L' ', ctrl)}, us_oem, {32}},
        RecordsCase{"CtrlAtHeld", {press('2', 0x03, 0, ctrl | shift, 2)}, us_oem, {0, 3}},
        // No code: the wait goes on.
        RecordsCase{"Release", {release('A', 0x1E, L'a')}, us_oem, {}},
        RecordsCase{"ReleaseOfUp", {release(VK_UP, 0x48, 0)}, us_oem, {}},
        RecordsCase{"Shift", {press(VK_SHIFT, 0x2A, 0, shift)}, us_oem, {}},
        RecordsCase{"Ctrl", {press(VK_CONTROL, 0x1D, 0, ctrl)}, us_oem, {}},
        RecordsCase{"Alt", {press(VK_MENU, 0x38, 0, alt)}, us_oem, {}},
        RecordsCase{"ReleaseOfAltWithoutCharacter", {release(VK_MENU, 0x38, 0)}, us_oem, {}},
        RecordsCase{"CapsLock", {press(VK_CAPITAL, 0x3A, 0, CAPSLOCK_ON)}, us_oem, {}},
        RecordsCase{"NumLock", {press(VK_NUMLOCK, 0x45, 0, NUMLOCK_ON)}, us_oem, {}},
        RecordsCase{"WindowsKey", {press(VK_LWIN, 0x5B, 0, ENHANCED_KEY)}, us_oem, {}},
        RecordsCase{"CtrlDigit", {press('5', 0x06, 0, ctrl)}, us_oem, {}},
        RecordsCase{"CtrlThree", {press('3', 0x04, 0, ctrl)}, us_oem, {}},
        RecordsCase{"AltGrTwoWithoutCharacter", {press('2', 0x03, 0, alt_gr)}, us_oem, {}},
        RecordsCase{"AltGrWithoutCharacter", {press('5', 0x06, 0, alt_gr)}, us_oem, {}}),
    name_of);
// clang-format on

// A held key: one record with a repeat count of k is one press here, its
// codes once; the console device gives the other k - 1 back to the console.
// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    HeldKeys, KeyCodes,
    testing::Values(
        RecordsCase{"HeldKeyIsOnePressBeforeTheNextKey",
                    {press('A', 0x1E, L'a', no_modifier, 3), press('B', 0x30, L'b')}, us_oem, {97, 98}},
        RecordsCase{"TwoCodeKeyGivesBothCodesOnce", {press(VK_UP, 0x48, 0, no_modifier, 2)}, us_oem, {0, 72}},
        RecordsCase{"AltLetterGivesBothCodesOnce", {press('X', 0x2D, L'x', alt, 2)}, us_oem, {0, 45}},
        RecordsCase{"MultibyteCharacterGivesAllItsBytesOnce", {press(0xBA, 0x27, L'\u00e7', no_modifier, 2)},
                    utf8, {0xC3, 0xA7}},
        RecordsCase{"RepeatCountZeroIsStillOnePress", {press('A', 0x1E, L'a', no_modifier, 0)}, us_oem, {97}},
        RecordsCase{"HeldModifierGivesNothing", {press(VK_SHIFT, 0x2A, 0, shift, 5), press('A', 0x1E, L'A', shift)},
                    us_oem, {65}},
        RecordsCase{"ReleaseWithRepeatCountGivesNothing", {key_event(false, 'A', 0x1E, L'a', no_modifier, 4)},
                    us_oem, {}}),
    name_of);
// clang-format on

// Characters in the console's input code page: the first byte ends the
// wait, the others follow; beyond U+FFFF, the two halves of a surrogate pair
// come as two records and make one character.
// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    CodePages, KeyCodes,
    testing::Values(
        RecordsCase{"CedillaInUsOem", {press(0xBA, 0x27, L'\u00e7')}, us_oem, {135}},
        RecordsCase{"CedillaInWesternOem", {press(0xBA, 0x27, L'\u00e7')}, western_oem, {135}},
        RecordsCase{"CedillaInWesternAnsi", {press(0xBA, 0x27, L'\u00e7')}, western_ansi, {231}},
        RecordsCase{"CedillaInUtf8", {press(0xBA, 0x27, L'\u00e7')}, utf8, {0xC3, 0xA7}},
        RecordsCase{"EuroSignInWesternAnsi", {typed(L'\u20ac')}, western_ansi, {0x80}},
        RecordsCase{"EuroSignInUtf8", {typed(L'\u20ac')}, utf8, {0xE2, 0x82, 0xAC}},
        RecordsCase{"HiraganaInJapanese", {typed(L'\u3042')}, japanese, {0x82, 0xA0}},
        RecordsCase{"AsciiIsTheSameInEveryCodePage", {typed(L'z'), typed(L'z'), typed(L'z')}, utf8, {122, 122, 122}},
        RecordsCase{"CharacterBytesComeBeforeTheNextKey", {press(0xBA, 0x27, L'\u00e7'), press('A', 0x1E, L'a')},
                    utf8, {0xC3, 0xA7, 97}},
        // A dead key's press has no character; the key after it brings the
        // accented one.
        RecordsCase{"DeadKeyThenLetter",
                    {press(VK_OEM_7, 0x28, 0), release(VK_OEM_7, 0x28, 0), press('E', 0x12, L'\u00e9')}, western_ansi,
                    {233}},
        RecordsCase{"SurrogatePairInUtf8", {typed(L'\xd83d'), typed(L'\xde00')}, utf8, {0xF0, 0x9F, 0x98, 0x80}},
        RecordsCase{"SurrogatePairWithTheReleaseOfItsFirstHalfBetween",
                    {typed(L'\xd83d'), release(0, 0, L'\xd83d'), typed(L'\xde00'), release(0, 0, L'\xde00')}, utf8,
                    {0xF0, 0x9F, 0x98, 0x80}},
        RecordsCase{"FirstHalfAloneIsNoCharacter", {typed(L'\xd83d'), typed(L'a')}, utf8, {97}},
        RecordsCase{"SecondHalfAloneIsNoCharacter", {typed(L'\xde00'), typed(L'a')}, utf8, {97}}),
    name_of);
// clang-format on

// Alt held while digits are typed on the numeric keypad composes the
// character with that number, which comes with the release of Alt.
std::vector<INPUT_RECORD> alt_keypad(const std::vector<INPUT_RECORD>& digits, wchar_t composed) {
    std::vector<INPUT_RECORD> records{press(VK_MENU, 0x38, 0, alt)};
    for (const INPUT_RECORD& digit : digits) {
        records.push_back(digit);
        INPUT_RECORD up = digit;
        up.Event.KeyEvent.bKeyDown = FALSE;
        records.push_back(up);
    }
    records.push_back(release(VK_MENU, 0x38, composed));
    return records;
}

std::vector<INPUT_RECORD> concat(std::vector<INPUT_RECORD> first, const std::vector<INPUT_RECORD>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

const INPUT_RECORD keypad_0 = press(VK_NUMPAD0, 0x52, 0, alt | NUMLOCK_ON);
const INPUT_RECORD keypad_1 = press(VK_NUMPAD1, 0x4F, 0, alt | NUMLOCK_ON);
const INPUT_RECORD keypad_2 = press(VK_NUMPAD2, 0x50, 0, alt | NUMLOCK_ON);
const INPUT_RECORD keypad_3 = press(VK_NUMPAD3, 0x51, 0, alt | NUMLOCK_ON);
const INPUT_RECORD keypad_5 = press(VK_NUMPAD5, 0x4C, 0, alt | NUMLOCK_ON);
// Without Num Lock the keypad's digits are cursor and editing keys.
const INPUT_RECORD keypad_1_as_end = press(VK_END, 0x4F, 0, alt);
const INPUT_RECORD keypad_3_as_page_down = press(VK_NEXT, 0x51, 0, alt);
const INPUT_RECORD keypad_5_as_clear = press(VK_CLEAR, 0x4C, 0, alt);

// The cases are laid out by hand, one row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    AltWithKeypad, KeyCodes,
    testing::Values(
        RecordsCase{"OemNumberInUsOem", alt_keypad({keypad_1, keypad_3, keypad_5}, L'\u00e7'), us_oem, {135}},
        RecordsCase{"AnsiNumberInWesternAnsi", alt_keypad({keypad_0, keypad_2, keypad_3, keypad_1}, L'\u00e7'),
                    western_ansi, {231}},
        RecordsCase{"ComposedCharacterInUtf8", alt_keypad({keypad_0, keypad_2, keypad_3, keypad_1}, L'\u00e7'), utf8,
                    {0xC3, 0xA7}},
        RecordsCase{"WithoutNumLock", alt_keypad({keypad_1, keypad_3_as_page_down, keypad_5_as_clear}, L'\u00e7'),
                    us_oem, {135}},
        RecordsCase{"KeypadEndWithoutNumLock", alt_keypad({keypad_1_as_end}, L'\u263a'), utf8, {0xE2, 0x98, 0xBA}},
        RecordsCase{"NothingComposed", alt_keypad({keypad_0}, 0), us_oem, {}},
        RecordsCase{"TheKeyAfterTheComposedCharacter",
                    concat(alt_keypad({keypad_1, keypad_3, keypad_5}, L'\u00e7'), {press('B', 0x30, L'b')}), us_oem,
                    {135, 98}}),
    name_of);
// clang-format on

// The codes of `records` grouped by the press they come from: one key a
// wait, whatever number of codes it has.
std::vector<std::vector<int>> codes_of_presses(const std::vector<INPUT_RECORD>& records, UINT code_page) {
    KeyEvents events;
    std::vector<std::vector<int>> presses;
    std::size_t next = 0;
    for (;;) {
        while (events.empty() && next < records.size()) events.add(records[next++], code_page);
        if (events.empty()) return presses;
        const Key key = events.take();
        presses.emplace_back();
        for (int i = 0; i < key.count(); ++i) presses.back().push_back(key[i]);
    }
}

// One press, one group, however many codes it has; a held key's record is
// one group.
TEST(KeyEvents, TellWhichCodesContinueAPress) {
    using Presses = std::vector<std::vector<int>>;
    EXPECT_EQ(codes_of_presses({press('A', 0x1E, L'a'), press('B', 0x30, L'b')}, us_oem), (Presses{{97}, {98}}));
    EXPECT_EQ(codes_of_presses({press(VK_UP, 0x48, 0, no_modifier, 3)}, us_oem), (Presses{{0, 72}}));
    EXPECT_EQ(codes_of_presses({press('2', 0x03, 0, ctrl | shift), press('A', 0x1E, L'a')}, us_oem),
              (Presses{{0, 3}, {97}}));
    EXPECT_EQ(codes_of_presses({press(0xBA, 0x27, L'\u00e7', no_modifier, 2), typed(L'z')}, utf8),
              (Presses{{0xC3, 0xA7}, {122}}));
    EXPECT_EQ(codes_of_presses({typed(L'\u20ac'), typed(L'z')}, utf8), (Presses{{0xE2, 0x82, 0xAC}, {122}}));
    EXPECT_EQ(codes_of_presses({typed(L'\xd83d'), typed(L'\xde00')}, utf8), (Presses{{0xF0, 0x9F, 0x98, 0x80}}));
    EXPECT_EQ(codes_of_presses(alt_keypad({keypad_0, keypad_2, keypad_3, keypad_1}, L'\u00e7'), utf8),
              (Presses{{0xC3, 0xA7}}));
    // Hiragana a in Shift-JIS: a lead and a trail byte.
    EXPECT_EQ(codes_of_presses({typed(L'\u3042'), typed(L'z')}, japanese), (Presses{{0x82, 0xA0}, {122}}));
}

TEST(KeyEvents, PassOverRecordsOtherThanKeyEvents) {
    INPUT_RECORD focus{};
    focus.EventType = FOCUS_EVENT;
    INPUT_RECORD resize{};
    resize.EventType = WINDOW_BUFFER_SIZE_EVENT;
    EXPECT_EQ(codes_of_waits({focus, resize, press('A', 0x1E, L'a')}, us_oem), std::vector<int>{97});
}

}  // namespace
}  // namespace console::windows
