// fatores: decomposes whole numbers into prime factors, one per cycle of an
// interactive dialogue on the console. Zero ends it.

#include <iostream>

#include "../console/console.h"
#include "dialogue.h"

int main() {
    console::Session console;
    fatores::dialogue(std::cin, std::cout, console);
    return console.finish();
}
