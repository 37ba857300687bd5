// SPDX-License-Identifier: GPL-3.0-or-later
// The program as a job of a real interactive bash in the pseudo-terminal, as
// a user with a job-control shell runs it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include <gtest/gtest.h>

#include "dialogue_screen.h"
#include "pty_terminal.h"
#include "transcript.h"

namespace e2e {

// An interactive bash with job control: its command line, for a
// PtyTerminal, which set_up_shell then gives its prompt. With
// `line_editing` it edits its command lines with Readline, as a user's
// shell does, and so takes the terminal out of line mode while it reads a
// command; without it the terminal stays in line mode. Stops take effect
// only in a job of such a shell: a process group without one (an orphaned
// one) is not stopped by SIGTSTP, SIGTTIN or SIGTTOU.
inline std::vector<std::string> interactive_shell(bool line_editing = false) {
    std::vector<std::string> argv = {"/bin/bash", "--norc", "--noprofile"};
    if (!line_editing) argv.emplace_back("--noediting");
    argv.emplace_back("-i");
    return argv;
}

// The prompt set_up_shell gives the shell.
inline const std::string shell_prompt = ">> ";

// A screen line of the shell's: its prompt with `typed` after it, as the
// screen shows it, without trailing blanks; shell_line() is the prompt
// waiting for a command.
inline std::string shell_line(const std::string& typed = "") {
    std::string line = shell_prompt + typed;
    while (line.ends_with(' ')) line.pop_back();
    return line;
}

// Sets up a shell started with interactive_shell() in `shell`, every test's
// the same way: its prompt shell_prompt, and job changes reported at once
// (set -b), not only before the next prompt. Returns once the prompt waits
// for a command; false if it did not come.
inline bool set_up_shell(PtyTerminal& shell) {
    // The prompt goes in as two quoted pieces, so that the command's echo
    // does not show it. The echo may come before the shell's first prompt,
    // which the new one then follows on its line.
    shell.type("PS1='" + shell_prompt.substr(0, 1) + "''" + shell_prompt.substr(1) + "'; set -m -b\r");
    return shell.wait_until([&] { return shell.line(shell.cursor_row()).ends_with(shell_line()); });
}

// The pid of the process's one child process, or -1.
inline pid_t only_child_of(pid_t parent) {
    const std::string path = "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return -1;
    long child = -1;
    if (std::fscanf(file, "%ld", &child) != 1) child = -1;
    std::fclose(file);
    return static_cast<pid_t>(child);
}

// How often `part` stands in `text`: a line drawn twice shows twice.
inline size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Waits until `text` is on the shell's screen.
inline bool shell_says(PtyTerminal& shell, const std::string& text) {
    return shell.wait_until([&] { return shell.screen().find(text) != std::string::npos; });
}

// The first screen row that starts with `text`, or 0.
inline int row_starting_with(const PtyTerminal& terminal, const std::string& text) {
    for (int row = 1; row <= 24; ++row) {
        if (terminal.line(row).starts_with(text)) return row;
    }
    return 0;
}

// An interactive bash with line editing and job control, set up by
// set_up_shell, to start the program as its job.
struct EditingShell {
    PtyTerminal shell{interactive_shell(true)};

    EditingShell() { EXPECT_TRUE(set_up_shell(shell)) << shell.screen(); }

    // Starts the program (or `command`, which runs it) as the shell's
    // foreground job and waits until it edits its first line; returns its
    // pid, or -1.
    pid_t start_program(const std::string& command = FATORES_BINARY) {
        shell.type(command + "\r");
        const bool editing =
            shell.wait_until([&] { return on_screen(shell, transcript::request) && is_prompt_mode(shell.settings()); });
        EXPECT_TRUE(editing) << shell.screen();
        return editing ? only_child_of(shell.pid()) : -1;
    }

    // Types `text` at the program's prompt and waits until it is shown there.
    void type_into_the_line(const std::string& text) {
        shell.type(text);
        ASSERT_TRUE(shell.wait_until([&] { return on_screen(shell, transcript::typing_prompt + text); }))
            << shell.screen();
    }

    // Brings the program where a row of the tables says: 12 typed at its
    // prompt, or 12 entered and its result waiting for a key.
    void reach(bool while_editing) {
        if (while_editing) {
            type_into_the_line("12");
        } else {
            shell.type("12\r");
            ASSERT_TRUE(wait_for_summary(shell, summary_of_12)) << shell.screen();
        }
    }

    // The row where the shell echoes the command it continues on `fg`, the
    // program's path: the last row that shows it alone, or 0.
    int row_of_fg() const {
        int row = 0;
        for (int r = 1; r <= 24; ++r) {
            if (shell.line(r) == FATORES_BINARY) row = r;
        }
        return row;
    }
};

// In a shell set up by set_up_shell: types the 3 that completes a line of
// 12 being edited, waits for the decomposition of 123 and the key wait, ends
// the wait, ends the program with 0 at the next prompt, and waits for the
// shell's prompt under it.
inline void complete_123_and_end(PtyTerminal& shell) {
    shell.type("3\r");
    ASSERT_TRUE(shell.wait_until([&] {
        return shell.screen().find("123 Tem  2 Fatores") != std::string::npos && is_key_wait_mode(shell.settings());
    })) << shell.screen();
    shell.type("x");
    ASSERT_TRUE(wait_for_prompt(shell)) << shell.screen();
    shell.type("0\r");
    ASSERT_TRUE(shell.wait_until([&] { return shell.line(5) == shell_line(); })) << shell.screen();
}

// Whether a user without rights of their own may run `path`: each folder
// on the way open to others, and the file readable and runnable by them.
inline bool others_may_run(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        struct stat folder {};
        if (::stat(path.substr(0, slash).c_str(), &folder) != 0 || (folder.st_mode & S_IXOTH) == 0) return false;
    }
    struct stat file {};
    return ::stat(path.c_str(), &file) == 0 && (file.st_mode & (S_IROTH | S_IXOTH)) == (S_IROTH | S_IXOTH);
}

}  // namespace e2e
