// SPDX-License-Identifier: GPL-3.0-or-later
// What a line editor is told the prompt line shows: tabs as the terminal's
// 8-column stops expand them, up to the last column of a narrow screen, and
// everything else as written.

#include <gtest/gtest.h>

#include "console/posix/prompt_text.h"

namespace {

struct Row {
    const char* written;
    const char* shown;
};

TEST(ShownText, ExpandsTabsToTheNextEightColumnStop) {
    const Row rows[] = {
        {"", ""},
        {"abc", "abc"},
        {"\t", "        "},                                                  // from column 1 to 9
        {"Digite um numero inteiro\t", "Digite um numero inteiro        "},  // 24 characters: to 33
        {"1234567\t", "1234567 "},                                           // one space reaches the stop
        {"12345678\t", "12345678        "},                                  // on a stop: a whole tab's width
        {"a\tb\t", "a       b       "},
        {"PARA ENCERRAR DIGITE ZERO\t", "PARA ENCERRAR DIGITE ZERO       "},
    };
    for (const Row& row : rows)
        EXPECT_EQ(console::posix::shown_text(row.written), row.shown) << '"' << row.written << '"';
}

struct WidthRow {
    const char* written;
    int columns;
    const char* shown;
};

TEST(ShownText, StopsATabAtTheLastColumnOfANarrowScreen) {
    const WidthRow rows[] = {
        {"Digite um numero inteiro\t", 0, "Digite um numero inteiro        "},   // width not known
        {"Digite um numero inteiro\t", 80, "Digite um numero inteiro        "},  // the stop at 33 fits
        {"Digite um numero inteiro\t", 33, "Digite um numero inteiro        "},  // column 33 is the last
        {"Digite um numero inteiro\t", 32, "Digite um numero inteiro       "},   // no stop left: column 32
        {"Digite um numero inteiro\t", 30, "Digite um numero inteiro     "},
        {"Digite um numero inteiro\t", 25, "Digite um numero inteiro"},  // already in the last column
        // The last column written: the tab moves nothing, the typing wraps.
        {"Digite um numero inteiro\t", 24, "Digite um numero inteiro"},
        // Wrapped after column 20: "eiro" from column 1 of the next screen
        // line, and its tab to column 9.
        {"Digite um numero inteiro\t", 20, "Digite um numero inteiro    "},
        {"a\tb\t", 12, "a       b  "},
        {"\t\t", 10, "         "},              // the second tab has no stop left either
        {"\xc3\xa9\t", 80, "\xc3\xa9       "},  // two bytes, one column
    };
    for (const WidthRow& row : rows) {
        EXPECT_EQ(console::posix::shown_text(row.written, row.columns), row.shown)
            << '"' << row.written << "\" in " << row.columns << " columns";
    }
}

}  // namespace
