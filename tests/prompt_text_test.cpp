// What a line editor is told the prompt line shows: tabs as the terminal's
// 8-column stops expand them, everything else as written.

#include <gtest/gtest.h>

#include "console/prompt_text.h"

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
    for (const Row& row : rows) EXPECT_EQ(console::shown_text(row.written), row.shown) << '"' << row.written << '"';
}

}  // namespace
