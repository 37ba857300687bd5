// SPDX-License-Identifier: GPL-3.0-or-later
// What the console session does alike on every platform: the codes of a key
// press returned one a call, and the exit status that tells a lost
// transcript.

#include <cstdio>
#include <iostream>

#include "console.h"

namespace console {

int Session::getch() {
    if (codes_returned_ == last_key_.count()) {
        Key key;
        if (!wait_for_key(key) || key.count() == 0) return -1;
        last_key_ = key;
        codes_returned_ = 0;
    }
    return last_key_[codes_returned_++];
}

bool Session::key_continues() const { return codes_returned_ < last_key_.count(); }

int Session::finish() {
    std::cout.flush();
    if (all_written()) return 0;
    std::fwrite(output_lost_line_.data(), 1, output_lost_line_.size(), stderr);
    return 1;
}

}  // namespace console
