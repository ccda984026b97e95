// Test support for the grid exports: a grid over a small SQLite table with Chinese text, numbers,
// dates and empty cells, footers given as a plain table, and LibreOffice reading files back.
#pragma once

#include "../../grid/GridFixture.h"
#include "grid/DBGridEh.h"
#include "gridprint/export/GridExport.h"
#include "support/Shell.h"
#include "support/Soffice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vantaro::test {

// Footer cells per (column index, footer row); columns without an entry show an empty text.
class TableFooters : public TExportFooters {
public:
    int Rows = 0;
    std::map<std::pair<int, int>, TExportFooterCell> Cells;
    int RowCount() const override { return Rows; }
    TExportFooterCell Cell(TColumnEh& column, int footerRow) const override
    {
        auto it = Cells.find({column.Index(), footerRow});
        return it != Cells.end() ? it->second : TExportFooterCell{};
    }
};

} // namespace vantaro::test
