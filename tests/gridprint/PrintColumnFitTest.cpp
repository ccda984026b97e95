#include "gridprint/PrintColumnFit.h"

#include <gtest/gtest.h>

#include <numeric>

namespace vantaro {
namespace {

TPrintFitColumn Figure(int need) { return {true, need, need, false}; }
TPrintFitColumn Text(int need, int least, bool key = false) { return {false, need, least, key}; }

int Sum(const std::vector<int>& widths, const std::vector<int>& which) {
    int s = 0;
    for (int i : which) s += widths[static_cast<std::size_t>(i)];
    return s;
}

struct Case {
    const char* name;
    std::vector<TPrintFitColumn> columns;
    int usable;
    std::vector<std::vector<int>> sheets;
    int keys;
};

TEST(PrintColumnFit, SheetsAndKeys) {
    const std::vector<Case> cases{
        // Everything at its full width on one sheet; what is left stays white.
        {"room", {Text(300, 150, true), Figure(200), Figure(250)}, 1000, {{0, 1, 2}}, 0},
        // Text gives way down to its least width before a sheet is added.
        {"shrink", {Text(600, 200, true), Text(500, 300, true), Figure(250)}, 1000, {{0, 1, 2}}, 0},
        // The key columns (leading, before the first total) on every sheet.
        {"keys",
         {Text(200, 120, true), Text(120, 100, true), Figure(300), Figure(300), Figure(300), Figure(300)},
         1000,
         {{0, 1, 2, 3}, {0, 1, 4, 5}},
         2},
        // Keys that would take more than a third of the sheet: only the first, as narrow as it reads.
        {"wide key",
         {Text(600, 300, true), Text(200, 200, true), Figure(400), Figure(400)},
         1000,
         {{0, 1, 2}, {0, 3}},
         1},
        // A first column that is a total is not a key.
        {"no key", {Figure(600), Figure(600), Figure(600)}, 1000, {{0}, {1}, {2}}, 0},
        // A column wider than the sheet gets a sheet of its own, cut to the sheet.
        {"too wide", {Figure(300), Figure(3000)}, 1000, {{0}, {1}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPrintFitResult r = FitPrintColumns(c.columns, c.usable);
        EXPECT_EQ(r.Sheets, c.sheets);
        EXPECT_EQ(r.Keys, c.keys);
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
            const TPrintFitColumn& col = c.columns[i];
            const int w = r.Widths[i];
            // Figures whole (unless wider than a sheet), text never below its least nor above its need.
            if (col.Figure) EXPECT_EQ(w, std::min(col.Need, c.usable)) << i;
            else EXPECT_TRUE(w >= std::min(col.Least, col.Need) && w <= col.Need) << i << ": " << w;
        }
        for (const auto& sheet : r.Sheets) EXPECT_LE(Sum(r.Widths, sheet), c.usable);
    }
}

TEST(PrintColumnFit, TextSharesWhatTheFiguresLeave) {
    // 1000 wide: 250 for the figure, 750 for two texts that want 600 and 500 and read at 200 and 300.
    const TPrintFitResult r = FitPrintColumns({Text(600, 200), Text(500, 300), Figure(250)}, 1000);
    EXPECT_EQ(r.Widths[2], 250);
    EXPECT_NEAR(r.Widths[0] + r.Widths[1], 750, 1);
    // In proportion to what each lacks: 400 and 200 of the 250 to share.
    EXPECT_EQ(r.Widths[0], 200 + 400 * 250 / 600);
}

} // namespace
} // namespace vantaro
