// Fitting the printed columns to their texts and to the sheet, as the result grid's column fit does on
// the screen: a figure column (numbers, dates, totals) is as wide as its widest text and never
// narrower; text columns share what the sheet leaves, down to the width at which their longest text
// still reads (two lines in a slightly smaller font). When even that does not fit on one sheet, the
// columns go on sheets across, each sheet repeating the key columns at its left.
#pragma once

#include <vector>

namespace vantaro {

struct TPrintFitColumn {
    bool Figure = false;
    // Widest text (title included) on one line, margins included.
    int Need = 0;
    // Text columns: the narrowest width that still reads; figures: ignored (Need holds).
    int Least = 0;
    // One of the leading columns that name a row (before the first column with a total).
    bool KeyCandidate = false;
};

struct TPrintFitResult {
    std::vector<int> Widths;               // by column
    std::vector<std::vector<int>> Sheets;  // columns of each sheet across, left to right
    int Keys = 0;                          // leading columns repeated on every sheet (0: one sheet)
};

// Widths and sheets for a sheet `usable` pixels wide. A column wider than a sheet gets a sheet of its
// own at the sheet's width.
TPrintFitResult FitPrintColumns(const std::vector<TPrintFitColumn>& columns, int usable);

} // namespace vantaro
