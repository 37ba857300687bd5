// SPDX-License-Identifier: GPL-3.0-or-later
// A key event as the console delivers it, for the tests and the probes that
// hand the console's input records of their own.
#pragma once

#include <windows.h>

inline INPUT_RECORD key_event(bool down, WORD virtual_key, WORD scan_code, wchar_t character, DWORD modifiers,
                              WORD repeat_count = 1) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& event = record.Event.KeyEvent;
    event.bKeyDown = down ? TRUE : FALSE;
    event.wRepeatCount = repeat_count;
    event.wVirtualKeyCode = virtual_key;
    event.wVirtualScanCode = scan_code;
    event.uChar.UnicodeChar = character;
    event.dwControlKeyState = modifiers;
    return record;
}
