// SPDX-License-Identifier: GPL-3.0-or-later
// fatores: decomposes whole numbers into prime factors, one per cycle of an
// interactive dialogue on the console. Zero ends it.

#include <iostream>

#include "../console/console.h"
#include "dialogue.h"
#include "options.h"
#include "texts.h"

int main(int argc, char* argv[]) {
    // Options are answered before the console is opened: --help in a
    // script never touches the terminal.
    if (const auto status = fatores::answer_command_line(argc, argv, std::cout, std::cerr)) return *status;
    console::Session console{fatores::texts::output_lost};
    fatores::dialogue(std::cin, std::cout, console);
    return console.finish();
}
