// Prints the code of every key getch() returns, one per line, so that the
// end-to-end tests can see what keys deliver. A "q" ends it.

#include <iostream>

#include "console/console.h"

int main() {
    console::Session session;
    std::cout << "pronto\n";
    for (;;) {
        const int code = session.getch();
        std::cout << "codigo " << code << '\n';
        if (code == 'q' || code == -1) break;
    }
    return session.finish();
}
