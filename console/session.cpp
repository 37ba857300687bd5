// What the console session does alike on every platform: the pending second
// code of a key, and the exit status that tells a lost transcript.

#include <cstdio>
#include <iostream>

#include "console.h"
#include "posix/key_decoder.h"

namespace console {

int Session::getch() {
    if (pending_key_ != Key::no_second) {
        const int pending = pending_key_;
        pending_key_ = Key::no_second;
        return pending;
    }
    Key key;
    if (!wait_for_key(key)) return -1;
    pending_key_ = key.second;
    return key.code;
}

int Session::finish() {
    std::cout.flush();
    if (all_written()) return 0;
    std::fwrite(output_lost_line_.data(), 1, output_lost_line_.size(), stderr);
    return 1;
}

}  // namespace console
