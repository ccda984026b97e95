// "传输到EXCEL" without its window: the grid's selection goes to "temp.xls" in the program folder, or
// to "temp.xlsx" when the worksheet format cannot hold it (more than 65,535 rows, an overlong text)
// or the configuration's ExportXlsx asks for the workbook.
#pragma once

#include <cstddef>
#include <string>

namespace vantaro {

class TDBGridEh;

struct TExcelTransfer {
    std::string Path;        // the file written; empty when nothing is selected (nothing written)
    bool Xlsx = false;
    std::string Reason;      // why the workbook format was taken instead of the worksheet
    std::size_t Replaced = 0; // characters the file could not hold: "?" in XLS, U+FFFD in XLSX
};

// Writes the grid's selection (with its footer rows). `dateMask` is the date format of workbook cells.
TExcelTransfer TransferToExcel(TDBGridEh& grid, const std::string& programFolder, bool preferXlsx,
                               const std::string& dateMask);

} // namespace vantaro
