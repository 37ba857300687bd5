// Which key code, if any, a key event of the Windows console yields.
#pragma once

#include <optional>

#include <windows.h>

#include "../key_decoder.h"

namespace console::windows {

// The key code of one console key event, or nothing when the event yields no
// code: a key release, a modifier or lock key alone (Shift, Ctrl, Alt, Caps
// Lock, Num Lock, Scroll Lock, the Windows keys), or a combination without a
// code (Ctrl with most digit and punctuation keys).
//
// A key with a character code yields that code. Function, cursor and editing
// keys, and keys pressed with Alt but without Ctrl, yield the code 0 with
// the key's scan code as the second code. Alt together with Ctrl is AltGr on
// many keyboards: it types characters, so those are kept.
std::optional<Key> key_of(const KEY_EVENT_RECORD& event);

}  // namespace console::windows
