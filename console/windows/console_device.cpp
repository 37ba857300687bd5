#include "console_device.h"

#include <atomic>

#include "key_event.h"

namespace console::windows {
namespace {

// Opens a console device for reading and writing, shared both ways, so that
// the standard handles, which may be the same console, go on working.
HANDLE open_device(const char* name) {
    return ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
}

#ifndef ENABLE_VIRTUAL_TERMINAL_INPUT
#define ENABLE_VIRTUAL_TERMINAL_INPUT 0x0200  // older headers lack it
#endif

// What a key wait switches off: line editing, echo, Ctrl+C handling (Ctrl+C
// is then key 3), and keys as terminal control sequences instead of events.
constexpr DWORD cooked_input_flags =
    ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;

// For the console control handler, which runs on a thread of its own:
std::atomic<HANDLE> raw_keyboard{nullptr};  // the keyboard in a key wait, or null
DWORD saved_mode = 0;                       // its mode before the wait

// Ctrl+C as a key press: what the keyboard delivers for it in raw input.
INPUT_RECORD ctrl_c_press() {
    INPUT_RECORD event{};
    event.EventType = KEY_EVENT;
    event.Event.KeyEvent.bKeyDown = TRUE;
    event.Event.KeyEvent.wRepeatCount = 1;
    event.Event.KeyEvent.wVirtualKeyCode = 'C';
    event.Event.KeyEvent.wVirtualScanCode = 0x2E;
    event.Event.KeyEvent.uChar.AsciiChar = '\x03';
    event.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
    return event;
}

// During a key wait, Ctrl+C is a key. Raw input makes it one, but a console
// on a Unix terminal (Wine's) still turns it into an interrupt: the handler
// then hands the key to the wait instead of ending the program. Ctrl+Break
// and closing the console do end it, with the keyboard's mode given back.
BOOL WINAPI on_console_control(DWORD event) {
    const HANDLE keyboard = raw_keyboard.load();
    if (keyboard == nullptr) return FALSE;  // the default handling
    if (event == CTRL_C_EVENT) {
        const INPUT_RECORD key = ctrl_c_press();
        DWORD written = 0;
        ::WriteConsoleInputA(keyboard, &key, 1, &written);
        return TRUE;
    }
    ::SetConsoleMode(keyboard, saved_mode);
    return FALSE;  // and let the default handling end the program
}

}  // namespace

Console::Console() : keyboard_(open_device("CONIN$")), screen_(open_device("CONOUT$")) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (screen_ != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(screen_, &info)) {
        width_ = info.dwSize.X;
        height_ = info.dwSize.Y;
        attribute_ = info.wAttributes;
    }
    ::SetConsoleCtrlHandler(on_console_control, TRUE);
}

Console::~Console() {
    ::SetConsoleCtrlHandler(on_console_control, FALSE);
    if (keyboard_ != INVALID_HANDLE_VALUE) ::CloseHandle(keyboard_);
    if (screen_ != INVALID_HANDLE_VALUE) ::CloseHandle(screen_);
}

void Console::clear() {
    if (screen_ == INVALID_HANDLE_VALUE) return;
    const DWORD cells = static_cast<DWORD>(width_) * static_cast<DWORD>(height_);
    const COORD top_left{0, 0};
    DWORD done = 0;
    ::FillConsoleOutputCharacterA(screen_, ' ', cells, top_left, &done);
    ::FillConsoleOutputAttribute(screen_, attribute_, cells, top_left, &done);
    gotoxy(1, 1);
}

void Console::gotoxy(int column, int row) {
    if (screen_ == INVALID_HANDLE_VALUE) return;
    const COORD position{static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1)};
    ::SetConsoleCursorPosition(screen_, position);
}

bool Console::wait_for_key(Key& key) {
    if (keyboard_ == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    if (!::GetConsoleMode(keyboard_, &mode)) return false;
    saved_mode = mode;
    raw_keyboard.store(keyboard_);
    if (!::SetConsoleMode(keyboard_, mode & ~cooked_input_flags)) {
        raw_keyboard.store(nullptr);
        return false;
    }

    bool found = false;
    for (;;) {
        INPUT_RECORD event;
        DWORD count = 0;
        if (!::ReadConsoleInputA(keyboard_, &event, 1, &count) || count != 1) break;
        if (event.EventType != KEY_EVENT) continue;
        if (const auto code = key_of(event.Event.KeyEvent)) {
            key = *code;
            found = true;
            break;
        }
    }

    const bool restored = ::SetConsoleMode(keyboard_, mode) != 0;
    raw_keyboard.store(nullptr);
    return found && restored;
}

}  // namespace console::windows
