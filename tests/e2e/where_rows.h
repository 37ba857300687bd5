// SPDX-License-Identifier: GPL-3.0-or-later
// Where the job control and signal tables send their stop or signal: the
// rows a table of them runs.
#pragma once

#include <ostream>
#include <vector>

namespace e2e {

// In the key wait after 12, while a 12 is being edited, or while
// 2147483647 is decomposed.
enum class Where { key_wait, editing, decomposition };

struct WhereRow {
    const char* name;
    Where where;
    bool while_editing() const { return where == Where::editing; }
    friend void PrintTo(const WhereRow& row, std::ostream* os) { *os << row.name; }
};

// The key wait always; editing where the program edits its lines.
inline std::vector<WhereRow> where_rows() {
    std::vector<WhereRow> rows{{"during_the_key_wait", Where::key_wait}};
    if (FATORES_LINE_EDITING) rows.push_back({"while_editing", Where::editing});
    return rows;
}

}  // namespace e2e
