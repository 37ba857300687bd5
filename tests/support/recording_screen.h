// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the console's screen that marks in the transcript where the
// dialogue waits for a key ("<key>") and clears the screen ("<clear>"), so
// that the order of everything is checked, and counts both.
#pragma once

#include <ostream>

#include "console/console.h"

class RecordingScreen final : public console::Screen {
public:
    // Each key wait returns `code`: a key's, or -1 as without a terminal,
    // after which the dialogue goes on all the same.
    explicit RecordingScreen(std::ostream& transcript, int code) : transcript_(transcript), code_(code) {}
    void clrscr() override {
        transcript_ << "<clear>";
        ++clears;
    }
    int getch() override {
        transcript_ << "<key>";
        ++waits;
        return code_;
    }
    int waits = 0;
    int clears = 0;

private:
    std::ostream& transcript_;
    int code_;
};
