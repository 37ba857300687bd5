// SPDX-License-Identifier: GPL-3.0-or-later
#include "console_device.h"

#include <vector>

namespace console::windows {
namespace {

// The console's window was made hidden for this process: the start-up
// information asks for SW_HIDE, and the console is this process's alone.
// That is how PowerShell's Start-Process -WindowStyle Hidden, VBScript's
// Run with 0 and other programs' "hidden" options start console tools.
// Windows applies the start-up window settings to a console only when it
// makes one for the new process (CREATE_NEW_CONSOLE, or a console program
// started by one that has none); a console inherited from the parent keeps
// its window as it is, and the parent is attached to it too.
bool console_window_hidden_at_start() {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ::GetStartupInfoW(&startup);
    if ((startup.dwFlags & STARTF_USESHOWWINDOW) == 0 || startup.wShowWindow != SW_HIDE) return false;
    DWORD processes[2] = {};
    return ::GetConsoleProcessList(processes, 2) == 1;
}

// A console that nobody can see or type into counts as none: one without a
// window, as a program started with CREATE_NO_WINDOW (services, schedulers,
// CI agents and other programs' "no window" options) gets, or one whose
// window was hidden from the start. Its devices open, but a key wait there
// would never end. A pseudo console (Windows Terminal, ssh, ConPTY) has no
// window on the screen either, but Windows gives it a hidden one for this
// query; it is made by the terminal, not for the program, and it is read and
// seen through the terminal that made it. Whether a window is visible tells
// nothing, then: a pseudo console's never is.
bool console_can_be_used() { return ::GetConsoleWindow() != nullptr && !console_window_hidden_at_start(); }

// Opens a console device for reading and writing, shared both ways, so that
// the standard handles, which may be the same console, go on working; none
// in a console that cannot be used.
HANDLE open_device(const char* name) {
    if (!console_can_be_used()) return INVALID_HANDLE_VALUE;
    return ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         0, nullptr);
}

#ifndef ENABLE_VIRTUAL_TERMINAL_INPUT
#define ENABLE_VIRTUAL_TERMINAL_INPUT 0x0200  // older headers lack it
#endif

// What a key wait switches off: line editing, echo, Ctrl+C handling (Ctrl+C
// is then key 3), and keys as terminal control sequences instead of events.
constexpr DWORD cooked_input_flags =
    ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;

// The keyboard's raw input, shared with the console control handler, which
// runs on a thread of its own. The lock is held while the mode changes and by
// whatever ends the program, so that the program never ends in raw input.
SRWLOCK raw_input_lock = SRWLOCK_INIT;
HANDLE raw_keyboard = nullptr;  // the keyboard in a key wait, or null
DWORD saved_mode = 0;           // its mode before the wait

class RawInputLock {
public:
    RawInputLock() { ::AcquireSRWLockExclusive(&raw_input_lock); }
    ~RawInputLock() { ::ReleaseSRWLockExclusive(&raw_input_lock); }
    RawInputLock(const RawInputLock&) = delete;
    RawInputLock& operator=(const RawInputLock&) = delete;
};

// Switches `keyboard`, now in `mode`, to raw input.
bool enter_raw_input(HANDLE keyboard, DWORD mode) {
    RawInputLock lock;
    if (!::SetConsoleMode(keyboard, mode & ~cooked_input_flags)) return false;
    raw_keyboard = keyboard;
    saved_mode = mode;
    return true;
}

// Gives the keyboard in raw input its mode back; with the lock held.
bool give_back_mode() { return raw_keyboard == nullptr || ::SetConsoleMode(raw_keyboard, saved_mode) != 0; }

bool leave_raw_input() {
    RawInputLock lock;
    const bool restored = give_back_mode();
    raw_keyboard = nullptr;
    return restored;
}

// Ends the program with `status`, the keyboard given back its mode; with the
// lock held, which stays held.
[[noreturn]] void end_with_lock_held(UINT status) {
    give_back_mode();
    ::ExitProcess(status);
}

// Ctrl+C as a key press: what the keyboard delivers for it in raw input.
INPUT_RECORD ctrl_c_press() {
    INPUT_RECORD event{};
    event.EventType = KEY_EVENT;
    event.Event.KeyEvent.bKeyDown = TRUE;
    event.Event.KeyEvent.wRepeatCount = 1;
    event.Event.KeyEvent.wVirtualKeyCode = 'C';
    event.Event.KeyEvent.wVirtualScanCode = 0x2E;
    event.Event.KeyEvent.uChar.UnicodeChar = L'\x03';
    event.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
    return event;
}

// During a key wait, Ctrl+C is a key. Raw input makes it one, but a console
// on a Unix terminal (Wine's) still turns it into an interrupt: the handler
// then hands the key to the wait instead of ending the program.
//
// Otherwise Ctrl+C ends the program here, as Windows's own handling would
// (Wine's ends it with the exit status 0); a line read that it interrupted
// waits for this. Ctrl+Break and closing the console end it too, by the
// default handling, with the keyboard's mode given back. A process that
// ignores Ctrl+C is not called for it.
BOOL WINAPI on_console_control(DWORD event) {
    RawInputLock lock;
    if (event == CTRL_C_EVENT) {
        if (raw_keyboard == nullptr) end_with_lock_held(STATUS_CONTROL_C_EXIT);
        const INPUT_RECORD key = ctrl_c_press();
        DWORD written = 0;
        ::WriteConsoleInputW(raw_keyboard, &key, 1, &written);
        return TRUE;
    }
    give_back_mode();
    return FALSE;
}

}  // namespace

void end_program(UINT status) {
    RawInputLock lock;
    end_with_lock_held(status);
}

void await_control_handling() {
    // The console cancels its read on Ctrl+C even in a process that ignores
    // Ctrl+C, and then no handler runs; ending here would end a program that
    // was meant to outlive it. The pause keeps a read that is interrupted
    // again and again from spinning.
    ::Sleep(50);
}

ConsoleDevice::ConsoleDevice() : keyboard_(open_device("CONIN$")), screen_(open_device("CONOUT$")) {
    ::SetConsoleCtrlHandler(on_console_control, TRUE);
}

ConsoleDevice::~ConsoleDevice() {
    ::SetConsoleCtrlHandler(on_console_control, FALSE);
    if (keyboard_ != INVALID_HANDLE_VALUE) ::CloseHandle(keyboard_);
    if (screen_ != INVALID_HANDLE_VALUE) ::CloseHandle(screen_);
}

void ConsoleDevice::clear() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (screen_ == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(screen_, &info)) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD top_left{0, 0};
    DWORD done = 0;
    ::FillConsoleOutputCharacterA(screen_, ' ', cells, top_left, &done);
    ::FillConsoleOutputAttribute(screen_, info.wAttributes, cells, top_left, &done);
    gotoxy(1, 1);
}

void ConsoleDevice::gotoxy(int column, int row) {
    if (screen_ == INVALID_HANDLE_VALUE) return;
    const COORD position{static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1)};
    ::SetConsoleCursorPosition(screen_, position);
}

bool ConsoleDevice::wait_for_key(Key& key) {
    if (key_events_.empty() && !read_key_press()) return false;
    key = key_events_.take();
    return true;
}

bool ConsoleDevice::read_key_press() {
    if (keyboard_ == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    if (!::GetConsoleMode(keyboard_, &mode) || !enter_raw_input(keyboard_, mode)) return false;
    // Characters are delivered in the input code page, which another
    // program on the same console may have changed since the last wait.
    UINT code_page = ::GetConsoleCP();
    if (code_page == 0) code_page = ::GetOEMCP();

    bool read = true;
    INPUT_RECORD record{};
    while (read && key_events_.empty()) {
        DWORD count = 0;
        read = ::ReadConsoleInputW(keyboard_, &record, 1, &count) && count == 1;
        if (read) key_events_.add(record, code_page);
    }
    // Still in raw input, where nothing written back is taken for a control
    // key or turned into a terminal's sequence.
    if (read && record.EventType == KEY_EVENT && record.Event.KeyEvent.wRepeatCount > 1) give_back_presses(record);
    // A press read before the mode could not be given back stays queued:
    // this wait fails, and a later one returns it, at once, without raw
    // input.
    const bool restored = leave_raw_input();
    return read && restored;
}

void ConsoleDevice::give_back_presses(INPUT_RECORD held) {
    // A key held down while nobody read the console is one record: Windows
    // adds each repeat to the press before it. The console writes only
    // after what it holds, so what it holds is taken out first and written
    // back after the presses left. A key typed between the two would come
    // before them; if the console takes nothing back, they are lost, as keys
    // typed into a full input buffer are.
    --held.Event.KeyEvent.wRepeatCount;
    std::vector<INPUT_RECORD> input{held};
    DWORD queued = 0;
    if (::GetNumberOfConsoleInputEvents(keyboard_, &queued) && queued > 0) {
        input.resize(1 + queued);
        DWORD taken = 0;
        if (!::ReadConsoleInputW(keyboard_, input.data() + 1, queued, &taken)) taken = 0;
        input.resize(1 + taken);
    }
    DWORD written = 0;
    ::WriteConsoleInputW(keyboard_, input.data(), static_cast<DWORD>(input.size()), &written);
}

}  // namespace console::windows
