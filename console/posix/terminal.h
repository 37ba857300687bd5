// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal the program changes the settings of, and the one record of
// what it changed.
//
// Words used here and in the modes' files:
//   settings found  the terminal's settings as the program found them before
//                   it changed them; what it gives back
//   mode            the program's own settings while it reads a key (raw
//                   input) or edits a line (the line editor's), with the
//                   control sequences it switched on with them
//   give back       put the settings found on the terminal and switch the
//                   mode's sequences off: at the end of a key or a line, on
//                   a stop, before a death
//   take again      after a continue, in the foreground: read the settings
//                   found anew (the user may have run `stty` meanwhile), make
//                   the mode from them and set it
//
// Job control decides who may touch the controlling terminal's settings:
// only a process in its foreground process group. A job stopped and put in
// the background leaves the settings to the shell, which keeps its own copy;
// it takes its mode again when it is continued in the foreground.
#pragma once

#include <string>
#include <string_view>
#include <termios.h>

#include "responses.h"
#include "wait.h"

namespace console::posix {

enum class Mode { user, key_wait, line_editor };

// True when the process may set the settings of the terminal `fd`: it is in
// the foreground of its controlling terminal, or `fd` is another terminal.
bool in_foreground(int fd);

// After a read of the terminal `fd` failed: true when the system refused it
// because the process is in the background and ignores SIGTTIN (the keys
// are another job's: no end of input). The caller looks again a moment
// later.
bool refused_in_the_background(int fd);

// Whether a write to `fd` would go through now, without waiting: a
// terminal whose output Ctrl+S stopped has no room; a hung-up one goes
// through, to its error. Safe in a signal's handler.
bool takes_bytes_now(int fd);

// Sets the settings of the terminal `fd` at once (keys typed ahead survive
// the switch); false when they could not be set.
bool set_settings(int fd, const struct termios& settings);

// Opens a description of the file `fd` is, of the program's own, with
// `flags` (O_NONBLOCK among them), above the standard descriptors: by the
// terminal's name, or through the process's own descriptor; -1 when neither
// may be opened. Standard descriptors share their description with the
// shell, which must not find it non-blocking.
int open_own_description(int fd, int flags);

// The terminal whose settings the program changed, the mode in force and
// what gives it back. There is one, the_terminal().
class Terminal {
public:
    // Records the mode its maker has just set on `fd`: the settings found,
    // the ones made, who carries out the responses, and the sequences that
    // switch the mode off, for a fault's handler to write to `sequence_fd`
    // (without waiting) when nothing else can.
    void hold(Mode mode, Responder& responder, int fd, const struct termios& found, const struct termios& made,
              int sequence_fd = -1, std::string_view leave = {});

    // The mode is the user's again; its maker has given the terminal back.
    void release();

    Mode mode() const { return mode_; }
    int fd() const { return fd_; }
    const struct termios& found() const { return found_; }
    const struct termios& made() const { return made_; }

    // A stop asked or done meanwhile: the settings found anew (`found`) and
    // the mode made from them (`made`).
    void found_anew(const struct termios& found, const struct termios& made);

    // The mode made, once it is set: a mode held before it was set keeps
    // the rest of what it holds, a fault's handler armed throughout.
    void made_anew(const struct termios& made) { made_ = made; }

    // Does what `event` asks of the mode in force (see responses.h).
    void respond(const Event& event);
    // Takes the mode again if a stop left it given back and the process is
    // in the foreground now; before each wait.
    void come_back();

    // True while a stop gave the terminal back and the mode was not taken
    // again: the process is in the background.
    bool given_back_for_stop() const { return standing_.given_back; }

    // Set while the program dies: its writes to the terminal go without
    // waiting, and what the terminal does not take is dropped (the output
    // may be stopped by Ctrl+S, and the death must not wait for Ctrl+Q).
    bool dying() const { return dying_; }
    void start_dying() { dying_ = true; }
    [[noreturn]] void die_of(int signal_number);

    // The settings found and the leave sequences back on the terminal, from
    // a fault's handler: async-signal-safe calls only.
    static void give_back_at_once();

private:
    Mode mode_ = Mode::user;
    Responder* responder_ = nullptr;
    int fd_ = -1;
    struct termios found_ {};
    struct termios made_ {};
    Standing standing_;
    bool dying_ = false;
};

Terminal& the_terminal();

}  // namespace console::posix
