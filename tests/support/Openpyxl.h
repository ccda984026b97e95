// openpyxl (Debian's python3-openpyxl) as the reader of exported workbooks: every filled cell with
// the value it stores (numbers to the last digit), its number format and its text exactly (CR, LF
// and TAB included). Tests that need it skip when it is not installed.
#pragma once

#include "support/Shell.h"

#include <string>
#include <vector>

namespace vantaro::test {

struct TWorkbookCell {
    int Sheet = 0, Row = 0, Col = 0;  // 1-based row and column, as spreadsheets count
    bool Number = false;
    double Value = 0;          // numbers
    std::string Text;          // texts
    std::string NumberFormat;  // "General", "#,##0.00", ...
};

inline bool OpenpyxlAvailable()
{
    return ShellOutput("/usr/bin/python3 -c 'import openpyxl; print(1)' 2>/dev/null") == "1\n";
}

inline std::vector<TWorkbookCell> WorkbookCells(const std::string& file)
{
    static const char* kScript = R"(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
def esc(s):
    return s.replace('\\', '\\\\').replace('\r', '\\r').replace('\n', '\\n').replace('\t', '\\t')
for n, sheet in enumerate(book.worksheets):
    for row in sheet.iter_rows():
        for c in row:
            v = c.value
            if v is None:
                continue
            number = isinstance(v, (int, float)) and not isinstance(v, bool)
            text = repr(float(v)) if number else str(v)
            print('\t'.join([str(n), str(c.row), str(c.column), 'n' if number else 's', esc(c.number_format), esc(text)]))
)";
    // The script goes to python on its standard input (a here-document of the shell).
    const std::string out = ShellOutput("/usr/bin/python3 - '" + file + "' <<'VANTARO_PY'\n" + std::string(kScript) + "VANTARO_PY\n");
    auto unescape = [](const std::string& s) {
        std::string r;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] != '\\' || i + 1 == s.size()) {
                r += s[i];
                continue;
            }
            const char c = s[++i];
            r += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
        }
        return r;
    };
    std::vector<TWorkbookCell> cells;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        std::vector<std::string> f;
        for (std::size_t p = at; p <= end;) {
            std::size_t tab = out.find('\t', p);
            if (tab == std::string::npos || tab > end)
                tab = end;
            f.push_back(out.substr(p, tab - p));
            p = tab + 1;
        }
        at = end + 1;
        if (f.size() != 6)
            continue;
        TWorkbookCell c;
        c.Sheet = std::stoi(f[0]);
        c.Row = std::stoi(f[1]);
        c.Col = std::stoi(f[2]);
        c.Number = f[3] == "n";
        c.NumberFormat = unescape(f[4]);
        if (c.Number)
            c.Value = std::stod(f[5]);
        else
            c.Text = unescape(f[5]);
        cells.push_back(c);
    }
    return cells;
}

} // namespace vantaro::test
